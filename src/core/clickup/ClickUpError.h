#pragma once

#include "util/Error.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace tavril {

// Every failure of a ClickUp call. message() is the Spanish text the user reads.
class ClickUpError : public Error {
public:
    enum class Kind {
        http,         // a status outside 200-299 other than 401 and 429 (0: not an HTTP answer)
        decoding,     // a successful answer that is not the expected record
        network,      // no answer at all
        unauthorized, // 401, or a token that cannot be sent
        rateLimited,  // 429
    };

    // "ClickUp respondió " + status + ": " + excerpt
    static ClickUpError http(int status, const QString& excerpt);
    // The http error of an answer with that status and body: ClickUp's own message when the body is ClickUp's
    // JSON error ({"err": …, "ECODE": …}), else what the status means in Spanish. Any other body (a proxy's
    // HTML page, plain text, nothing) tells the user nothing and is not shown.
    static ClickUpError httpAnswer(int status, const QByteArray& body);
    // "Respuesta inesperada de ClickUp: " + detail
    static ClickUpError decoding(const QString& detail);
    // A decoding error for an answer that could not be read at all or was not the expected record: the
    // same message, with the decoder's own explanation as its detail (see plainMessage()).
    static ClickUpError unreadable(const QString& detail);
    // "Sin conexión con ClickUp: " + detail
    static ClickUpError network(const QString& detail);
    // A network error of a request that certainly never reached ClickUp: no byte of it went out (the
    // connection was refused, no route, the name not resolved, the secure connection failed). Same message.
    static ClickUpError notSent(const QString& detail);
    // "El token de ClickUp no es válido o ha caducado."
    static ClickUpError unauthorized();
    // "ClickUp ha limitado las peticiones. Reintentando en breve." With the wait that the answer's
    // Retry-After asked for, when it gave a readable one.
    static ClickUpError rateLimited(std::optional<std::chrono::seconds> retryAfter = std::nullopt);

    Kind kind() const { return m_kind; }
    // The HTTP status of an http error; 0 for the other kinds.
    int status() const { return m_status; }
    // What follows the status in an http error's message, the text of a decoding or network error; empty
    // otherwise.
    const QString& detail() const { return m_detail; }
    // How long a rateLimited answer asked to wait; none when it did not say (or for the other kinds).
    std::optional<std::chrono::seconds> retryAfter() const { return m_retryAfter; }

    // How long to wait before asking ClickUp once more after a rate limit: what the answer's Retry-After
    // asked for, at most the longest pause; the default pause when it did not say.
    static constexpr std::chrono::milliseconds defaultRateLimitPause{5000};
    static constexpr std::chrono::milliseconds longestRateLimitPause{60000};
    static std::chrono::milliseconds rateLimitPause(std::optional<std::chrono::seconds> retryAfter);
    // Whether this is an answer that could not be read (unreadable()).
    bool isUnreadable() const { return m_unreadable; }
    // Whether the request never left this machine (notSent()): ClickUp did not carry it out.
    bool neverSent() const { return m_neverSent; }

    // The message for places that say themselves what happens next: a plain sentence for an unreadable
    // answer ("ClickUp respondió algo que Tavrilon no puede leer.", the decoder's explanation belongs in the
    // log) and for a rate limit ("ClickUp ha limitado las peticiones.", which promises no retry); message()
    // for everything else.
    QString plainMessage() const;

    // The Spanish meaning of an HTTP status, as it follows "ClickUp respondió 431: ".
    static QString statusMeaning(int status);
    // A Retry-After value in whole seconds (RFC 9110 delay-seconds); none when absent or in any other form.
    static std::optional<std::chrono::seconds> retryAfterFrom(const QByteArray& header);

private:
    ClickUpError(Kind kind, int status, QString detail, QString message);

    Kind m_kind;
    int m_status;
    QString m_detail;
    std::optional<std::chrono::seconds> m_retryAfter;
    bool m_unreadable = false;
    bool m_neverSent = false;
};

// What the user reads for a failed request: a ClickUp error's plainMessage(), any other failure's own
// message. The explanation of an answer that could not be read goes to the log only, with what was being
// done (`doing`, "leer el contador de Agencia"): it is the decoder's, of no use to the user.
QString plainFailureText(const std::exception_ptr& error, const QString& doing);

} // namespace tavril
