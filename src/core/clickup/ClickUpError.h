#pragma once

#include "util/Error.h"

#include <QByteArray>
#include <QString>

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
    // "Respuesta inesperada de ClickUp: " + detail
    static ClickUpError decoding(const QString& detail);
    // "Sin conexión con ClickUp: " + detail
    static ClickUpError network(const QString& detail);
    // "El token de ClickUp no es válido o ha caducado."
    static ClickUpError unauthorized();
    // "ClickUp ha limitado las peticiones. Reintentando en breve."
    static ClickUpError rateLimited();

    Kind kind() const { return m_kind; }
    // The HTTP status of an http error; 0 for the other kinds.
    int status() const { return m_status; }
    // The excerpt of an http error, the text of a decoding or network error; empty otherwise.
    const QString& detail() const { return m_detail; }

    // The body as UTF-8 text cut to its first 200 user-perceived characters; empty when it is not UTF-8.
    static QString bodyExcerpt(const QByteArray& body);

private:
    ClickUpError(Kind kind, int status, QString detail, QString message);

    Kind m_kind;
    int m_status;
    QString m_detail;
};

// The first `count` user-perceived characters (extended grapheme clusters) of the text; never splits one.
QString leadingGraphemes(const QString& text, qsizetype count);

} // namespace tavril
