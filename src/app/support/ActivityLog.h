#pragma once

#include "time/Clock.h"

#include <QString>

namespace tavril {

// A plain-text diagnostic log, "activity.log" in the support folder, for the user or support to read:
// one "time-stamp message" line per event, only the last 300 lines kept. Nothing in the application reads
// it back, and it never reports an error. Callers must never pass a secret.
class ActivityLog {
public:
    static constexpr int kMaxLines = 300;
    // A larger file is no log of ours and counts as empty.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    // `clock` must outlive the log.
    ActivityLog(QString supportFolder, const Clock& clock);

    const QString& filePath() const { return m_filePath; }

    // Appends the line and rewrites the file atomically. A message with line feeds becomes several lines.
    void write(const QString& message);

private:
    QString m_folder;
    QString m_filePath;
    const Clock& m_clock;
};

} // namespace tavril
