#include "storage/StoredFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <mutex>

namespace tavril {
namespace {

std::mutex& writeCheckMutex() {
    static std::mutex mutex;
    return mutex;
}

StoredFileWriteCheck& writeCheck() {
    static StoredFileWriteCheck check;
    return check;
}

QString setAsideStamp(const Clock* clock) {
    const QDateTime now = clock ? clock->now() : QDateTime::currentDateTimeUtc();
    return now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

} // namespace

void logLine(const QString& line) {
    qWarning("%s", qUtf8Printable(line));
}

void setStoredFileWriteCheck(StoredFileWriteCheck check) {
    std::lock_guard guard(writeCheckMutex());
    writeCheck() = std::move(check);
}

std::optional<QString> storedFileWriteRefusal() {
    // Asked under the mutex, so that whoever clears the check knows no write still asks it.
    std::lock_guard guard(writeCheckMutex());
    return writeCheck() ? writeCheck()() : std::nullopt;
}

StoredFile::StoredFile(QString path, FileRole role, const Clock* clock)
    : m_path(std::move(path))
    , m_role(role)
    , m_clock(clock) {}

QString StoredFile::fileName() const {
    return QFileInfo(m_path).fileName();
}

std::optional<QByteArray> StoredFile::read() {
    return take(readAhead(m_path));
}

std::optional<QByteArray> StoredFile::take(Reading reading) {
    m_vetted = true;
    switch (reading.outcome) {
    case Reading::Outcome::missing:
        m_blockedBecause.clear();
        m_unreadable.reset();
        return std::nullopt;
    case Reading::Outcome::read:
        m_blockedBecause.clear();
        m_unreadable.reset();
        return std::move(reading.bytes);
    case Reading::Outcome::notAFile:
    case Reading::Outcome::failed:
        break;
    }
    const QString& error = reading.error;
    if (m_role == FileRole::userData) {
        // Writing over a file of the user's we could not even read could destroy it.
        m_blockedBecause = QStringLiteral("no se pudo leer el archivo existente (") + error +
                           QStringLiteral("); no se escribe encima");
        m_unreadable = Unreadable{.copyPath = std::nullopt};
        logLine(QStringLiteral("Tavrilon: no se puede leer ") + fileName() + QStringLiteral(": ") + error +
                QStringLiteral("; se conserva y no se guardará encima"));
    } else if (reading.outcome == Reading::Outcome::notAFile) {
        // Whatever is not a regular file (a link to a device, a folder, a pipe) is not ours to replace, cache
        // or not; every save looks again at what stands there, so a cache comes back once it is gone.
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
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(target);
    // Never over a name that appeared meanwhile.
    int renamed = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS) && !QFileInfo::exists(target)) {
        renamed = ::rename(from.constData(), to.constData());
    }
    if (renamed == 0) {
        m_unreadable = Unreadable{.copyPath = target};
        logLine(QStringLiteral("Tavrilon: ") + fileName() +
                QStringLiteral(" no se puede leer; se ha apartado como ") + QFileInfo(target).fileName());
        return target;
    }
    const QString error = systemReason(errno);
    m_unreadable = Unreadable{.copyPath = std::nullopt};
    m_blockedBecause = QStringLiteral("el archivo existente no se puede leer ni apartar (") + error +
                       QStringLiteral("); no se escribe encima");
    logLine(QStringLiteral("Tavrilon: ") + fileName() + QStringLiteral(" no se puede leer ni apartar: ") +
            error + QStringLiteral("; se conserva y no se guardará encima"));
    return std::nullopt;
}

bool StoredFile::write(const QByteArray& bytes) {
    std::optional<QString> failure = blockedReason();
    if (!failure) {
        failure = replaceFileAtomically(m_path, bytes);
    }
    return recordWrite(std::move(failure));
}

std::optional<QString> StoredFile::blockedReason() const {
    if (m_blockedBecause.isEmpty()) {
        return storedFileWriteRefusal();
    }
    return m_blockedBecause;
}

bool StoredFile::recordWrite(std::optional<QString> failure) {
    if (failure) {
        failSave(*failure);
    } else {
        m_vetted = true;
    }
    m_writeFailure = std::move(failure);
    if (m_writeObserver) {
        // A copy: the observer may replace itself.
        const std::function<void()> observer = m_writeObserver;
        observer();
    }
    return !m_writeFailure;
}

bool StoredFile::failSave(const QString& error) const {
    logLine(QStringLiteral("Tavrilon: error guardando ") + fileName() + QStringLiteral(": ") + error);
    return false;
}

QString unreadableFileNotice(const QString& what, const std::optional<QString>& copyPath,
                             const QString& path) {
    if (copyPath) {
        return what + QStringLiteral("; se ha guardado una copia en ") + *copyPath;
    }
    // The file could not be set aside, so it stays where it is and no save writes over it.
    return what + QStringLiteral("; el archivo se conserva sin cambios en ") + path;
}

} // namespace tavril
