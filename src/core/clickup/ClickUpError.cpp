/*
 * Turns every way a ClickUp call can fail into one error value with a kind, a status, a detail and
 * a finished Spanish sentence. The named factories share the private constructor, and some then
 * set one extra field on the value before returning it. Text for an HTTP failure comes from the
 * answer's body or, failing that, from a table of status meanings. A raw Retry-After header first
 * becomes seconds and later a bounded pause. At the end of the path, plainFailureText() takes a
 * captured exception, chooses what the user reads and sends a decoder's explanation to the log.
 */
#include "clickup/ClickUpError.h"

#include "util/Graphemes.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tavril {

ClickUpError::ClickUpError(Kind kind, int status, QString detail, QString message)
    : Error(std::move(message))
    , m_kind(kind)
    , m_status(status)
    , m_detail(std::move(detail)) {}

ClickUpError ClickUpError::http(int status, const QString& excerpt) {
    // The excerpt is stored twice, inside the message and alone as the detail, so detail() gives
    // the text without its prefix.
    return ClickUpError(Kind::http, status, excerpt,
                        QStringLiteral("ClickUp respondió ") + QString::number(status) +
                            QStringLiteral(": ") + excerpt);
}

ClickUpError ClickUpError::httpAnswer(int status, const QByteArray& body) {
    // ClickUp explains its refusals as {"err": "Team not authorized", "ECODE": "OAUTH_027"}; that text is
    // worth showing. A body of any other kind comes from something in between (a proxy's or load balancer's
    // HTML page) or says nothing.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject object = document.object();
        // toString() gives an empty string for a missing or non-string value, and simplified()
        // empties text made only of whitespace, so all of these fall through to the status
        // meaning. Line breaks inside a real text become single spaces.
        const QString err = object.value(QStringLiteral("err")).toString().simplified();
        if (!err.isEmpty()) {
            // The text and the code are limited separately, so a long text cannot push the code
            // out. Status 403 with "Team not authorized" and "OAUTH_027" gives "ClickUp respondió
            // 403: Team not authorized (OAUTH_027)".
            QString excerpt = Graphemes::leading(err, 200);
            const QString code = object.value(QStringLiteral("ECODE")).toString().simplified();
            if (!code.isEmpty()) {
                excerpt += QStringLiteral(" (") + Graphemes::leading(code, 40) + QStringLiteral(")");
            }
            return http(status, excerpt);
        }
    }
    return http(status, statusMeaning(status));
}

std::chrono::milliseconds ClickUpError::rateLimitPause(std::optional<std::chrono::seconds> retryAfter) {
    if (!retryAfter) {
        return defaultRateLimitPause;
    }
    // The explicit type is needed because the arguments differ in unit; seconds convert to
    // milliseconds without loss. 3 s gives 3000 ms and 90 s is held at 60000 ms. There is no lower
    // bound, so 0 s means no pause.
    return std::min<std::chrono::milliseconds>(*retryAfter, longestRateLimitPause);
}

QString ClickUpError::statusMeaning(int status) {
    switch (status) {
    case 0:
        return QStringLiteral("la respuesta no es HTTP");
    case 400:
        return QStringLiteral("petición incorrecta");
    case 402:
        return QStringLiteral("pago requerido");
    case 403:
        return QStringLiteral("acceso denegado");
    case 404:
        return QStringLiteral("no encontrado");
    case 405:
        return QStringLiteral("método no permitido");
    case 406:
        return QStringLiteral("formato no aceptable");
    case 408:
        return QStringLiteral("se agotó el tiempo de espera de la petición");
    case 409:
        return QStringLiteral("conflicto con el estado actual");
    case 410:
        return QStringLiteral("ya no existe");
    case 411:
        return QStringLiteral("falta la longitud de la petición");
    case 413:
        return QStringLiteral("petición demasiado grande");
    case 414:
        return QStringLiteral("dirección demasiado larga");
    case 415:
        return QStringLiteral("tipo de contenido no admitido");
    case 422:
        return QStringLiteral("petición no procesable");
    case 423:
        return QStringLiteral("recurso bloqueado");
    case 431:
        return QStringLiteral("cabeceras de la petición demasiado grandes");
    case 451:
        return QStringLiteral("no disponible por motivos legales");
    case 500:
        return QStringLiteral("error interno del servidor");
    case 501:
        return QStringLiteral("función no implementada");
    case 502:
        return QStringLiteral("pasarela incorrecta");
    case 503:
        return QStringLiteral("servicio no disponible");
    case 504:
        return QStringLiteral("se agotó el tiempo de espera de la pasarela");
    case 505:
        return QStringLiteral("versión de HTTP no admitida");
    default:
        break;
    }
    // Statuses without a case of their own are described by their range: 302 is "redirección no
    // seguida" and 418 is "petición rechazada". What lies outside 300-599, such as 204, gets the
    // last text.
    if (status >= 300 && status <= 399) {
        return QStringLiteral("redirección no seguida");
    }
    if (status >= 400 && status <= 499) {
        return QStringLiteral("petición rechazada");
    }
    if (status >= 500 && status <= 599) {
        return QStringLiteral("error del servidor");
    }
    return QStringLiteral("respuesta inesperada");
}

ClickUpError ClickUpError::decoding(const QString& detail) {
    return ClickUpError(Kind::decoding, 0, detail,
                        QStringLiteral("Respuesta inesperada de ClickUp: ") + detail);
}

ClickUpError ClickUpError::unreadable(const QString& detail) {
    ClickUpError error = decoding(detail);
    // Kind and message stay those of decoding(), explanation included. Only this flag makes
    // plainMessage() hide it.
    error.m_unreadable = true;
    return error;
}

QString ClickUpError::plainMessage() const {
    // The flag is tested before the kind because other decoding errors, such as those
    // completeTask() throws, carry a sentence meant for the user and must reach message().
    if (m_unreadable) {
        return QStringLiteral("ClickUp respondió algo que Tavrilon no puede leer.");
    }
    if (m_kind == Kind::rateLimited) {
        return QStringLiteral("ClickUp ha limitado las peticiones.");
    }
    return message();
}

ClickUpError ClickUpError::network(const QString& detail) {
    return ClickUpError(Kind::network, 0, detail, QStringLiteral("Sin conexión con ClickUp: ") + detail);
}

ClickUpError ClickUpError::notSent(const QString& detail) {
    ClickUpError error = network(detail);
    // The kind remains network, so code that looks only at kind() treats both cases alike;
    // neverSent() tells them apart.
    error.m_neverSent = true;
    return error;
}

ClickUpError ClickUpError::unauthorized() {
    // The status is 0 here, not 401, so this case has to be recognised by kind().
    return ClickUpError(Kind::unauthorized, 0, QString(),
                        QStringLiteral("El token de ClickUp no es válido o ha caducado."));
}

ClickUpError ClickUpError::rateLimited(std::optional<std::chrono::seconds> retryAfter) {
    ClickUpError error(Kind::rateLimited, 0, QString(),
                       QStringLiteral("ClickUp ha limitado las peticiones. Reintentando en breve."));
    // Stored as the answer gave it, without a limit; rateLimitPause() applies the limit.
    error.m_retryAfter = retryAfter;
    return error;
}

std::optional<std::chrono::seconds> ClickUpError::retryAfterFrom(const QByteArray& header) {
    const QByteArray value = header.trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    // Checked by hand because toLongLong() would also accept a sign: "-5" and "+5" both give none
    // here, while " 30 " was trimmed and passes.
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt; // an HTTP date, a negative or fractional number, words
        }
    }
    // Nine digits are some 31 years; a longer value is no less a "much later".
    if (value.size() > 9) {
        return std::chrono::seconds(999'999'999);
    }
    // At most nine digits are left, so the conversion can neither overflow nor fail.
    return std::chrono::seconds(value.toLongLong());
}

QString plainFailureText(const std::exception_ptr& error, const QString& doing) {
    try {
        // Rethrowing is how the captured exception gets its real type back for the handlers below.
        // The pointer must not be null, since rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const ClickUpError& clickUp) {
        if (clickUp.isUnreadable()) {
            qWarning().noquote() << "Tavrilon: ClickUp respondió algo ilegible al" << doing << "-"
                                 << clickUp.detail();
        }
        return clickUp.plainMessage();
    } catch (...) {
        return describeError(error);
    }
}

} // namespace tavril
