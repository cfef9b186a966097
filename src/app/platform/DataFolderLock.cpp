#include "platform/DataFolderLock.h"

namespace tavril {

DataFolderLock::DataFolderLock(const QString& folder)
    : m_path(folder + QLatin1Char('/') + fileName())
    , m_lock(m_path) {
    // Qt counts a lock older than 30 s as stale by default, which would let a second instance take the lock
    // of one that simply runs for long. Staleness is judged only by the holder's process being gone.
    m_lock.setStaleLockTime(0);
}

DataFolderLock::Outcome DataFolderLock::take() {
    if (m_lock.tryLock(0)) {
        return Outcome::owned;
    }
    return m_lock.error() == QLockFile::LockFailedError ? Outcome::heldElsewhere : Outcome::unavailable;
}

QString DataFolderLock::holder() const {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock.getLockInfo(&pid, &host, &application)) {
        return {};
    }
    return host.isEmpty() ? QStringLiteral("proceso %1").arg(pid)
                          : QStringLiteral("proceso %1 en %2").arg(pid).arg(host);
}

QString DataFolderLock::heldElsewhereMessage() {
    return QStringLiteral("Tavrilon ya está abierto en otra sesión de este usuario.");
}

} // namespace tavril
