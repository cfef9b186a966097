/*
 * Reads and replaces regular files while refusing links, folders and devices, and turns system
 * errors into Spanish reasons for the user. Both ways of reading go through openRegularFile, which
 * checks the path and then the open descriptor; one reads the whole file up to a limit, the other
 * keeps the descriptor for reads at chosen offsets. Writing fills a temporary file beside the
 * target and renames it over the target as the last step, so a failure before that leaves the old
 * content in place. Reasons come from errno, which has to be taken before another system call can
 * change it.
 */
#include "storage/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tavril {

// Takes the error as an argument rather than reading errno, so callers can pass a value they saved
// before cleaning up.
QString systemReason(int error) {
    // The failures a file can meet on the way in or out; anything else is named by its number.
    switch (error) {
    case EACCES:
        return QStringLiteral("permiso denegado");
    case EPERM:
        return QStringLiteral("operación no permitida");
    case ENOENT:
        return QStringLiteral("no existe el archivo o la carpeta");
    case ENOTDIR:
        return QStringLiteral("una parte de la ruta no es una carpeta");
    case EISDIR:
        return QStringLiteral("es una carpeta");
    case ELOOP:
        return QStringLiteral("demasiados enlaces simbólicos en la ruta");
    case ENAMETOOLONG:
        return QStringLiteral("el nombre es demasiado largo");
    case EEXIST:
        return QStringLiteral("ya existe");
    case ENOSPC:
        return QStringLiteral("no queda espacio en el disco");
    case EDQUOT:
        return QStringLiteral("se ha superado la cuota de disco");
    case EFBIG:
        return QStringLiteral("el archivo supera el tamaño máximo permitido");
    case EROFS:
        return QStringLiteral("el sistema de archivos es de solo lectura");
    case EIO:
        return QStringLiteral("error de entrada/salida");
    case EBUSY:
        return QStringLiteral("el recurso está ocupado");
    case ETXTBSY:
        return QStringLiteral("el archivo está en uso");
    case EXDEV:
        return QStringLiteral("no se puede mover entre sistemas de archivos distintos");
    case EMFILE:
        return QStringLiteral("demasiados archivos abiertos");
    case ENFILE:
        return QStringLiteral("demasiados archivos abiertos en el sistema");
    case ENOMEM:
        return QStringLiteral("no hay memoria suficiente");
    case EINVAL:
        return QStringLiteral("argumento no válido");
    case ENXIO:
        return QStringLiteral("no existe el dispositivo o la dirección");
    case ENODEV:
        return QStringLiteral("no existe el dispositivo");
    case EAGAIN:
        return QStringLiteral("el recurso no está disponible por ahora");
    case EINTR:
        return QStringLiteral("la operación se ha interrumpido");
    case ESTALE:
        return QStringLiteral("el archivo de red ya no es válido");
    case ENOTEMPTY:
        return QStringLiteral("la carpeta no está vacía");
    case EOVERFLOW:
        return QStringLiteral("el valor es demasiado grande");
    case EMLINK:
        return QStringLiteral("demasiados enlaces");
    case EBADF:
        return QStringLiteral("descriptor de archivo no válido");
    case EOPNOTSUPP:
        return QStringLiteral("operación no admitida");
    case ETIMEDOUT:
        return QStringLiteral("se ha agotado el tiempo de espera");
    default:
        return QStringLiteral("error del sistema n.º %1").arg(error);
    }
}

namespace {

// The link case can only come from an lstat mode; fstat on an open descriptor reports what was
// opened.
QString describeNonFile(mode_t mode) {
    if (S_ISLNK(mode)) {
        return QStringLiteral("es un enlace simbólico");
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("es una carpeta");
    }
    return QStringLiteral("no es un archivo normal");
}

// Whole units, rounded down: a limit of 1,572,864 bytes is told as 1 MB and one of 204,800 as 200
// KB. Limits under 1 KB are shown as 1, not 0.
QString tooLarge(qint64 maximumSize) {
    if (maximumSize >= 1024 * 1024) {
        return QStringLiteral("ocupa más de %1 MB").arg(maximumSize / (1024 * 1024));
    }
    return QStringLiteral("ocupa más de %1 KB").arg(std::max<qint64>(1, maximumSize / 1024));
}

// Writes all the bytes, going on after short writes; false with errno set when one fails.
bool writeAll(int fd, QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR) {
                // A signal came before anything was written, so the same bytes are tried again.
                continue;
            }
            return false;
        }
        if (written == 0) {
            // Nothing taken and no reason given: the device is full as far as we can tell.
            errno = ENOSPC;
            return false;
        }
        // A short write moves the start: after 4,096 of 10,000 bytes, the next call offers the
        // remaining 5,904.
        done += written;
    }
    return true;
}

// Opens a regular file for reading without following a link and without blocking, judging it again by what
// the descriptor is: the path may change between the look and the opening. -1, with the reading's outcome
// and reason set, when there is no regular file to read.
int openRegularFile(const QString& path, FileReading& reading, struct stat& status) {
    using Outcome = FileReading::Outcome;
    const QByteArray native = QFile::encodeName(path);
    struct stat seen {};
    // lstat looks at the link itself where stat would follow it, so a link to a regular file is
    // refused as well.
    if (::lstat(native.constData(), &seen) != 0) {
        // A path under something that is not a folder holds no file either.
        if (errno == ENOENT || errno == ENOTDIR) {
            reading.outcome = Outcome::missing;
        } else {
            reading.outcome = Outcome::failed;
            reading.error = systemReason(errno);
        }
        return -1;
    }
    if (!S_ISREG(seen.st_mode)) {
        reading.outcome = Outcome::notAFile;
        reading.error = describeNonFile(seen.st_mode);
        return -1;
    }
    // O_NOFOLLOW makes the opening fail if a link has taken the path since the look above, and
    // O_NONBLOCK keeps a pipe put there from holding the thread until a writer comes. O_NOCTTY
    // stops a terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out
    // of programs started later.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        // Saved first, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat now {};
        // A second look explains the failure by what stands there now: a link that slipped in is
        // told as a link, not as the ELOOP that O_NOFOLLOW gives.
        if (::lstat(native.constData(), &now) == 0 && !S_ISREG(now.st_mode)) {
            reading.outcome = Outcome::notAFile;
            reading.error = describeNonFile(now.st_mode);
        } else if (error == ENOENT || error == ENOTDIR) {
            reading.outcome = Outcome::missing;
        } else {
            reading.outcome = Outcome::failed;
            reading.error = systemReason(error);
        }
        return -1;
    }
    // Fills the caller's status from the descriptor, so the size used later belongs to the file
    // really opened, not to whatever the path named before.
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        reading.outcome = Outcome::failed;
        reading.error = systemReason(error);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        reading.outcome = Outcome::notAFile;
        reading.error = describeNonFile(status.st_mode);
        return -1;
    }
    return fd;
}

} // namespace

FileReading readRegularFile(const QString& path, qint64 maximumSize) {
    using Outcome = FileReading::Outcome;
    FileReading reading;
    struct stat status {};
    const int fd = openRegularFile(path, reading, status);
    if (fd < 0) {
        return reading;
    }
    const auto closeLater = qScopeGuard([fd] { ::close(fd); });
    // Checked before the buffer is made, so an oversized file costs no memory.
    if (status.st_size > maximumSize) {
        reading.outcome = Outcome::failed;
        reading.error = tooLarge(maximumSize);
        return reading;
    }
    QByteArray& bytes = reading.bytes;
    // One byte more than the size, to notice a file that grows while it is read.
    bytes.resize(static_cast<qsizetype>(status.st_size) + 1);
    qsizetype done = 0;
    // A steady 10-byte file gets an 11-byte buffer: one read brings 10, the next returns 0 and
    // ends the loop. If the file has grown and all 11 are filled, the buffer doubles to 22 and
    // reading goes on.
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            reading.outcome = Outcome::failed;
            reading.error = systemReason(errno);
            bytes.clear();
            return reading;
        }
        if (got == 0) {
            break;
        }
        done += got;
        // Growth stops at one byte past the limit: that byte is enough to tell that the file is
        // too large without reading the rest.
        if (done == bytes.size() && done <= maximumSize) {
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, maximumSize + 1));
        }
    }
    if (done > maximumSize) {
        reading.outcome = Outcome::failed;
        reading.error = tooLarge(maximumSize);
        bytes.clear();
        return reading;
    }
    // Cuts off the spare byte and any room left by doubling, which hold nothing from the file.
    bytes.truncate(done);
    reading.outcome = Outcome::read;
    return reading;
}

// On success the caller gets the only owner of the descriptor and reading is left as it was;
// outcome and reason are set only on failure. The size is the one at opening and does not follow
// later growth.
std::optional<RegularFileReader> RegularFileReader::open(const QString& path, FileReading& reading) {
    struct stat status {};
    const int fd = openRegularFile(path, reading, status);
    if (fd < 0) {
        return std::nullopt;
    }
    return RegularFileReader(fd, status.st_size);
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
RegularFileReader::RegularFileReader(RegularFileReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size) {}

RegularFileReader::~RegularFileReader() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// All or nothing: reaching the end of the file before size bytes gives false, though part of the
// buffer may already be filled. pread takes its own offset and leaves the descriptor's position
// alone, so calls do not depend on their order.
bool RegularFileReader::readAt(qint64 offset, char* into, qsizetype size) const {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_fd, into + done, static_cast<size_t>(size - done), offset + done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += got;
    }
    return true;
}

// Only something present that is not a regular file gives a reason. A path that cannot be looked
// at gives none, and the write itself then reports the error.
std::optional<QString> whyNotWritable(const QString& path) {
    struct stat seen {};
    if (::lstat(QFile::encodeName(path).constData(), &seen) != 0 || S_ISREG(seen.st_mode)) {
        return std::nullopt;
    }
    return QStringLiteral("no se puede escribir ahí: ") + describeNonFile(seen.st_mode);
}

std::optional<QString> replaceFileAtomically(const QString& path, QByteArrayView bytes) {
    return replaceFileAtomically(path, [bytes](const FileWrite& write) -> std::optional<QString> {
        // The result can be ignored here: the overload below remembers a failed write and returns
        // its reason.
        write(bytes);
        return std::nullopt;
    });
}

std::optional<QString> replaceFileAtomically(const QString& path, const FileProducer& produce) {
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    bool existed = false;
    if (::lstat(native.constData(), &before) == 0) {
        if (!S_ISREG(before.st_mode)) {
            return QStringLiteral("no se puede escribir ahí: ") + describeNonFile(before.st_mode);
        }
        existed = true;
    } else if (errno != ENOENT) {
        // Only a missing target is fine. Unlike in reading, ENOTDIR is an error here, since no
        // file could be created under such a path.
        return systemReason(errno);
    }

    // Beside the target, so the final rename stays within one file system.
    const QFileInfo info(path);
    const QString stem = info.absolutePath() + u'/' + info.fileName() + u'.';
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // 24 random bits are at most 16,777,215, which fits in five base-36 digits (36^5 is
        // 60,466,176); shorter numbers are padded with zeros.
        temporary = QFile::encodeName(
            stem +
            QString::number(QRandomGenerator::global()->generate() & 0xffffffu, 36).rightJustified(5, u'0'));
        // O_EXCL refuses a name already in use, so another writer's temporary file is not opened
        // or cut short.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                    0666);
        // Only a taken name is worth another try, and after 101 of them the error is returned;
        // other errors end at once.
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            return systemReason(errno);
        }
    }
    bool keep = false;
    // Runs on each return from here on and reads fd and keep as they are then, so an early exit
    // closes the descriptor and removes the temporary file.
    const auto cleanUp = qScopeGuard([&] {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!keep) {
            ::unlink(temporary.constData());
        }
    });
    if (existed) {
        // Best effort, as a copy would be: a file the user opened up to others stays so.
        (void)::fchmod(fd, before.st_mode & 07777);
    }
    // The first write that fails ends the file: what comes after is not written, and its reason is the one
    // told.
    int writeError = 0;
    const std::optional<QString> stopped = produce([&](QByteArrayView piece) {
        if (writeError == 0 && !writeAll(fd, piece)) {
            writeError = errno;
        }
        // Tells the producer whether going on makes sense; one that ignores it does no harm, as
        // later pieces are dropped.
        return writeError == 0;
    });
    // Comes before the producer's own reason, which may be just a consequence of the failed write.
    if (writeError != 0) {
        return systemReason(writeError);
    }
    if (stopped) {
        return stopped;
    }
    // The bytes must reach the disk before the rename; otherwise a crash could leave the new name
    // on a file whose content was not stored.
    if (::fsync(fd) != 0) {
        return systemReason(errno);
    }
    const int closing = ::close(fd);
    // Cleared before the result is judged, so the guard does not close the same number again; by
    // then it could belong to another file.
    fd = -1;
    if (closing != 0) {
        return systemReason(errno);
    }
    // What stands at the path may have changed while the bytes were written.
    if (const std::optional<QString> why = whyNotWritable(path)) {
        return why;
    }
    // The swap is a single step: whoever opens the path gets the old file or the complete new one.
    if (::rename(temporary.constData(), native.constData()) != 0) {
        return systemReason(errno);
    }
    // The temporary name is gone after the rename, so the guard must not unlink it.
    keep = true;
    return std::nullopt;
}

} // namespace tavril
