#include "support/ActivityLog.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

namespace tavril {

ActivityLog::ActivityLog(QString supportFolder, const Clock& clock)
    : m_folder(std::move(supportFolder))
    , m_filePath(m_folder + QStringLiteral("/activity.log"))
    , m_clock(clock) {}

void ActivityLog::write(const QString& message) {
    const QString stamp = m_clock.now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));

    QStringList lines;
    QFile file(m_filePath);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(bytes);
        // A file that is not UTF-8 counts as empty: it is only a log.
        if (!decoder.hasError() && file.error() == QFileDevice::NoError) {
            lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        file.close();
    }
    lines += (stamp + QLatin1Char(' ') + message).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > kMaxLines) {
        lines.erase(lines.begin(), lines.end() - kMaxLines);
    }

    QDir().mkpath(m_folder);
    QSaveFile out(m_filePath);
    if (!out.open(QIODevice::WriteOnly)) {
        return;
    }
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return;
    }
    // A failed commit keeps the old file whole; the line is lost, as a log line may be.
    out.commit();
}

} // namespace tavril
