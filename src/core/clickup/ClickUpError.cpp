#include "clickup/ClickUpError.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace tavril {

ClickUpError::ClickUpError(Kind kind, int status, QString detail, QString message)
    : Error(std::move(message))
    , m_kind(kind)
    , m_status(status)
    , m_detail(std::move(detail)) {}

ClickUpError ClickUpError::http(int status, const QString& excerpt) {
    return ClickUpError(Kind::http, status, excerpt,
                        QStringLiteral("ClickUp respondió ") + QString::number(status) +
                            QStringLiteral(": ") + excerpt);
}

ClickUpError ClickUpError::decoding(const QString& detail) {
    return ClickUpError(Kind::decoding, 0, detail,
                        QStringLiteral("Respuesta inesperada de ClickUp: ") + detail);
}

ClickUpError ClickUpError::network(const QString& detail) {
    return ClickUpError(Kind::network, 0, detail, QStringLiteral("Sin conexión con ClickUp: ") + detail);
}

ClickUpError ClickUpError::unauthorized() {
    return ClickUpError(Kind::unauthorized, 0, QString(),
                        QStringLiteral("El token de ClickUp no es válido o ha caducado."));
}

ClickUpError ClickUpError::rateLimited() {
    return ClickUpError(Kind::rateLimited, 0, QString(),
                        QStringLiteral("ClickUp ha limitado las peticiones. Reintentando en breve."));
}

QString ClickUpError::bodyExcerpt(const QByteArray& body) {
    // Stateless: a sequence cut off at the end counts as invalid instead of being held back.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) {
        return QString();
    }
    return leadingGraphemes(text, 200);
}

QString leadingGraphemes(const QString& text, qsizetype count) {
    if (text.size() <= count) {
        return text; // never more clusters than code units
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    while (taken < count) {
        if (finder.toNextBoundary() < 0) {
            return text;
        }
        ++taken;
    }
    return text.left(finder.position());
}

} // namespace tavril
