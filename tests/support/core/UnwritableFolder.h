#pragma once

#include <QFile>
#include <QString>

#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavril::testing {

// Makes a folder take no new file, as a read-only mount does, whoever writes (root included): root makes it
// immutable, where the file system keeps that flag; anyone else takes away its write permission. Made
// writable again when it goes.
class UnwritableFolder {
public:
    explicit UnwritableFolder(QString path)
        : m_path(QFile::encodeName(path)) {}
    ~UnwritableFolder() { undo(); }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // Why the folder still takes new files; none once it takes none.
    std::optional<QString> make() {
        if (::geteuid() == 0) {
            if (!setImmutable(true)) {
                return QStringLiteral("the file system keeps no immutable flag");
            }
        } else if (::chmod(m_path.constData(), 0555) != 0) {
            return QStringLiteral("its permissions cannot be changed");
        }
        m_made = true;
        const QByteArray probe = m_path + "/.probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            undo();
            return QStringLiteral("it still takes new files");
        }
        return std::nullopt;
    }

    void undo() {
        if (m_made) {
            m_made = false;
            if (::geteuid() == 0) {
                setImmutable(false);
            } else {
                ::chmod(m_path.constData(), 0755);
            }
        }
    }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    bool m_made = false;
};

} // namespace tavril::testing
