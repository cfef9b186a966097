#include "support/ActivityLog.h"

#include "storage/FileAccess.h"
#include "storage/StoredFile.h"

#include <QDir>
#include <QStringDecoder>
#include <QStringList>

namespace tavril {

ActivityLog::ActivityLog(QString supportFolder, const Clock& clock)
    : m_folder(std::move(supportFolder))
    , m_filePath(m_folder + QStringLiteral("/activity.log"))
    , m_clock(clock) {}

void ActivityLog::write(const QString& message) {
    // Another Tavrilon owns the folder: its log is its own.
    if (storedFileWriteRefusal()) {
        return;
    }
    const QString stamp = m_clock.now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));

    QStringList lines;
    // Read as the stored files are: a pipe or a link to a device there must neither hang nor flood us.
    const FileReading file = readRegularFile(m_filePath, kMaxFileSize);
    if (file.outcome == FileReading::Outcome::read) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(file.bytes);
        // A file that is not UTF-8 counts as empty: it is only a log.
        if (!decoder.hasError()) {
            lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
    }
    lines += (stamp + QLatin1Char(' ') + message).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > kMaxLines) {
        lines.erase(lines.begin(), lines.end() - kMaxLines);
    }

    QDir().mkpath(m_folder);
    // A failed write keeps the old file whole, and what is not a regular file is never written through nor
    // replaced; the line is lost, as a log line may be.
    (void)replaceFileAtomically(m_filePath, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

} // namespace tavril
