#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tavril::testing {

// Counts how many times a file is replaced by a rename into its folder (what an atomic save does), as the
// kernel saw it: one action that writes the file twice shows as two, whatever the program says.
class FileReplacements {
public:
    explicit FileReplacements(const QString& path)
        : m_name(QFile::encodeName(QFileInfo(path).fileName())) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) {
            ::inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                IN_MOVED_TO | IN_CLOSE_WRITE);
        }
    }
    ~FileReplacements() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;

    bool watching() const { return m_fd >= 0; }

    // The replacements since the last call (or since watching began).
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // A rename onto the name, or the name written in place: both change what a reader finds.
                if (event->len > 0 && std::strcmp(event->name, m_name.constData()) == 0) {
                    ++count;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
};

} // namespace tavril::testing
