#include "platform/DataFolderLock.h"

#include "storage/FileAccess.h"
#include "storage/StoredFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavril {
namespace {

// Who holds a lock file, as it says; the file is small, and anything longer is no lock file of ours.
constexpr qint64 kMaximumInfoSize = 4096;

// An exclusive lock on the whole open file, without waiting. An open-file-description lock belongs to this
// open file alone: unlike a process's own byte-range locks, closing another descriptor of the same file
// (reading who holds it, say) never lets it go, and on network file systems it is a real lock. A kernel
// without them (before Linux 3.15) has flock, which behaves the same on a local disk.
bool lockWithoutWaiting(int fd, int* error) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) {
        return true;
    }
    if (errno == EINVAL && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    *error = errno == EACCES ? EAGAIN : errno;
    return false;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the open file is still the one at the path: a holder removes the file as it lets the lock go, and
// whoever opened it just before holds a lock on a file no one else will ever open.
bool stillAtPath(int fd, const QByteArray& path) {
    struct stat opened {};
    struct stat there {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &there) == 0 && sameFile(opened, there);
}

// A lock file of the user's own that its permissions keep from being opened (changed by hand, restored from a
// backup) is given the usual ones back: what it says is only a hint, and the kernel's lock is what counts.
bool makeOpenable(const QByteArray& path) {
    struct stat there {};
    return ::lstat(path.constData(), &there) == 0 && S_ISREG(there.st_mode) && there.st_uid == ::geteuid() &&
           ::chmod(path.constData(), 0644) == 0;
}

// What the file says of its holder: its PID, its program and its host, one a line (the layout Qt's lock
// files use, so an older Tavrilon reading it sees who holds it).
QByteArray holderInfo() {
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
           QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

void writeHolderInfo(int fd) {
    // Only a hint for the user: a write that does not land leaves the lock held all the same.
    const QByteArray info = holderInfo();
    if (::ftruncate(fd, 0) == 0) {
        qsizetype written = 0;
        while (written < info.size()) {
            const ssize_t n =
                ::pwrite(fd, info.constData() + written, size_t(info.size() - written), written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            written += n;
        }
    }
}

} // namespace

DataFolderLock::DataFolderLock(const QString& folder)
    : m_path(folder + QLatin1Char('/') + fileName()) {}

DataFolderLock::~DataFolderLock() {
    // First, outside this lock's mutex: clearing the check waits for a write asking it on another thread,
    // which holds the check and then wants the mutex.
    if (m_guarding) {
        setStoredFileWriteCheck(nullptr);
    }
    std::lock_guard guard(m_mutex);
    if (m_fd >= 0) {
        // Removed while still held, and only when it is still ours: a launch that opened it meanwhile finds
        // it gone once it has the lock, and opens the path again.
        const QByteArray path = QFile::encodeName(m_path);
        if (stillAtPath(m_fd, path)) {
            ::unlink(path.constData());
        }
        ::close(m_fd);
    }
}

DataFolderLock::Outcome DataFolderLock::take() {
    std::lock_guard guard(m_mutex);
    return takeLocked();
}

bool DataFolderLock::owned() const {
    std::lock_guard guard(m_mutex);
    return m_fd >= 0;
}

DataFolderLock::Outcome DataFolderLock::takeLocked() {
    if (m_fd >= 0) {
        return Outcome::owned;
    }
    const QByteArray path = QFile::encodeName(m_path);
    // Each round meets either a live holder, the file as it stays, or a file its holder just removed on the
    // way out; the last happens once per quitting holder, so a few rounds are plenty.
    for (int round = 0; round < 8; ++round) {
        // Never through a link: the lock file is ours, in our folder.
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno == EACCES && makeOpenable(path)) {
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        }
        if (fd < 0) {
            return Outcome::unavailable;
        }
        int error = 0;
        if (!lockWithoutWaiting(fd, &error)) {
            ::close(fd);
            // A file system that keeps no locks at all cannot hold this one either.
            return error == EAGAIN ? Outcome::heldElsewhere : Outcome::unavailable;
        }
        if (!stillAtPath(fd, path)) {
            ::close(fd);
            continue;
        }
        writeHolderInfo(fd);
        m_fd = fd;
        return Outcome::owned;
    }
    return Outcome::unavailable;
}

void DataFolderLock::guardWrites() {
    m_guarding = true;
    setStoredFileWriteCheck([this] { return refusalBeforeWrite(); });
}

std::optional<QString> DataFolderLock::refusalBeforeWrite() {
    std::lock_guard guard(m_mutex);
    if (m_fd >= 0) {
        return std::nullopt;
    }
    switch (takeLocked()) {
    case Outcome::owned:
        logLine(QStringLiteral("Tavrilon: se ha tomado %1 antes de guardar").arg(m_path));
        return std::nullopt;
    case Outcome::heldElsewhere:
        return heldElsewhereReason();
    case Outcome::unavailable:
        break;
    }
    return std::nullopt;
}

QString DataFolderLock::holder() const {
    const FileReading file = readRegularFile(m_path, kMaximumInfoSize);
    if (file.outcome != FileReading::Outcome::read) {
        return {};
    }
    const QList<QByteArray> lines = file.bytes.split('\n');
    bool isNumber = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&isNumber);
    if (!isNumber || pid <= 0) {
        return {};
    }
    const QString host = QString::fromUtf8(lines.value(2).trimmed());
    return host.isEmpty() ? QStringLiteral("el proceso %1").arg(pid)
                          : QStringLiteral("el proceso %1 en %2").arg(pid).arg(host);
}

QString DataFolderLock::heldElsewhereMessage() {
    return QStringLiteral("Tavrilon ya está abierto en otra sesión de este usuario.");
}

QString DataFolderLock::heldElsewhereDetails() const {
    const QString who = holder();
    return QStringLiteral("Lo tiene abierto %1 (bloqueo: %2). Ciérralo en esa sesión para abrirlo aquí; el "
                          "bloqueo se libera solo en cuanto ese Tavrilon termina.")
        .arg(who.isEmpty() ? QStringLiteral("otro proceso") : who, m_path);
}

QString DataFolderLock::heldElsewhereReason() const {
    const QString who = holder();
    return QStringLiteral("Tavrilon está abierto en otra sesión de este usuario (%1; bloqueo: %2)")
        .arg(who.isEmpty() ? QStringLiteral("otro proceso") : who, m_path);
}

} // namespace tavril
