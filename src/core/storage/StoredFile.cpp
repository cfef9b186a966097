#include "storage/StoredFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tavril {
namespace {

QString setAsideStamp(const Clock* clock) {
    const QDateTime now = clock ? clock->now() : QDateTime::currentDateTimeUtc();
    return now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

using ReadResult = StoredFile::Reading::Outcome;

// Only a regular file of sane size is read. A FIFO would block the start forever and a device such as
// /dev/zero would never end, so the file is opened without blocking and judged by what the open descriptor
// is, not by the path (which could change in between).
ReadResult readRegularFile(const QString& path, QByteArray& bytes, QString& error) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A path under something that is not a folder holds no file either.
        if (errno == ENOENT || errno == ENOTDIR) {
            return ReadResult::missing;
        }
        error = qt_error_string(errno);
        return ReadResult::failed;
    }
    const auto closeLater = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = qt_error_string(errno);
        return ReadResult::failed;
    }
    if (S_ISDIR(status.st_mode)) {
        error = QStringLiteral("es una carpeta");
        return ReadResult::failed;
    }
    if (!S_ISREG(status.st_mode)) {
        error = QStringLiteral("no es un archivo normal");
        return ReadResult::failed;
    }
    if (status.st_size > StoredFile::maximumSize) {
        error = QStringLiteral("ocupa más de %1 MB").arg(StoredFile::maximumSize / (1024 * 1024));
        return ReadResult::failed;
    }
    // One byte more than the size, to notice a file that grows while it is read.
    bytes.resize(static_cast<qsizetype>(status.st_size) + 1);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = qt_error_string(errno);
            return ReadResult::failed;
        }
        if (got == 0) {
            break;
        }
        done += got;
        if (done == bytes.size() && done <= StoredFile::maximumSize) {
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, StoredFile::maximumSize + 1));
        }
    }
    if (done > StoredFile::maximumSize) {
        error = QStringLiteral("ocupa más de %1 MB").arg(StoredFile::maximumSize / (1024 * 1024));
        return ReadResult::failed;
    }
    bytes.truncate(done);
    return ReadResult::read;
}

} // namespace

void logLine(const QString& line) {
    qWarning("%s", qUtf8Printable(line));
}

StoredFile::StoredFile(QString path, FileRole role, const Clock* clock)
    : m_path(std::move(path))
    , m_role(role)
    , m_clock(clock) {}

QString StoredFile::fileName() const {
    return QFileInfo(m_path).fileName();
}

StoredFile::Reading StoredFile::readAhead(const QString& path) {
    Reading reading;
    reading.outcome = readRegularFile(path, reading.bytes, reading.error);
    if (reading.outcome != Reading::Outcome::read) {
        reading.bytes.clear();
    }
    return reading;
}

std::optional<QByteArray> StoredFile::read() {
    return take(readAhead(m_path));
}

std::optional<QByteArray> StoredFile::take(Reading reading) {
    m_vetted = true;
    switch (reading.outcome) {
    case Reading::Outcome::missing:
        m_blockedBecause.clear();
        return std::nullopt;
    case Reading::Outcome::read:
        m_blockedBecause.clear();
        return std::move(reading.bytes);
    case Reading::Outcome::failed:
        break;
    }
    const QString& error = reading.error;
    if (m_role == FileRole::userData) {
        // Writing over a file we could not even read could destroy the user's history.
        m_blockedBecause = QStringLiteral("no se pudo leer el archivo existente (") + error +
                           QStringLiteral("); no se escribe encima");
        logLine(QStringLiteral("Tavrilon: no se puede leer ") + fileName() + QStringLiteral(": ") + error +
                QStringLiteral("; se conserva y no se guardará encima"));
    } else {
        logLine(QStringLiteral("Tavrilon: no se puede leer ") + fileName() + QStringLiteral(": ") + error +
                QStringLiteral("; se descarta"));
    }
    return std::nullopt;
}

std::optional<QString> StoredFile::rejectContent() {
    if (m_role != FileRole::userData) {
        return std::nullopt;
    }
    const QString base = m_path + QStringLiteral(".unreadable-") + setAsideStamp(m_clock);
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        target = base + u'-' + QString::number(n);
    }
    QFile file(m_path);
    if (file.rename(target)) {
        logLine(QStringLiteral("Tavrilon: ") + fileName() +
                QStringLiteral(" no se puede leer; se ha apartado como ") + QFileInfo(target).fileName());
        return target;
    }
    m_blockedBecause = QStringLiteral("el archivo existente no se puede leer ni apartar (") +
                       file.errorString() + QStringLiteral("); no se escribe encima");
    logLine(QStringLiteral("Tavrilon: ") + fileName() + QStringLiteral(" no se puede leer ni apartar: ") +
            file.errorString() + QStringLiteral("; se conserva y no se guardará encima"));
    return std::nullopt;
}

bool StoredFile::write(const QByteArray& bytes) {
    if (m_role == FileRole::userData && !m_blockedBecause.isEmpty()) {
        return failSave(m_blockedBecause);
    }
    QSaveFile file(m_path);
    // Unbuffered, and every short write retried: a buffered QSaveFile can commit a file cut short by a full
    // disk or a size limit and still report success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failSave(file.errorString());
    }
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString error = file.errorString();
            file.cancelWriting();
            return failSave(error);
        }
        done += written;
    }
    if (!file.commit()) {
        return failSave(file.errorString());
    }
    m_vetted = true;
    return true;
}

bool StoredFile::failSave(const QString& error) const {
    logLine(QStringLiteral("Tavrilon: error guardando ") + fileName() + QStringLiteral(": ") + error);
    return false;
}

} // namespace tavril
