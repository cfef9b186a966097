#pragma once

#include <QLockFile>
#include <QString>

namespace tavril {

// Only one Tavrilon may own the data folder at a time. The single-instance check lives on a session's own
// D-Bus bus, so two sessions of one user (a remote desktop beside the local one, two X displays, a home
// shared between machines) would each run an instance, and each save would replace the other's changes.
// A lock file in the data folder, held for the life of the process, keeps the second one out. A lock left by
// a process that ended without removing it (killed, crashed, the machine went down) is taken over: on this
// machine its process is gone; a lock from another machine is kept, since whether its process still runs
// cannot be told from here.
class DataFolderLock {
public:
    enum class Outcome {
        // This process owns the folder until the lock is destroyed.
        owned,
        // Another Tavrilon owns it; nothing may be written.
        heldElsewhere,
        // The lock file could not be made (a read-only folder, no permission): the process runs without the
        // guarantee, and its saves meet the same trouble and say so.
        unavailable,
    };

    explicit DataFolderLock(const QString& folder);
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Tries once, without waiting.
    Outcome take();
    // Who holds it, when another does ("proceso 1234 en portatil"); empty when that cannot be read.
    QString holder() const;
    QString path() const { return m_path; }

    static QString fileName() { return QStringLiteral("tavrilon.lock"); }
    // What a second instance says, in Spanish.
    static QString heldElsewhereMessage();

private:
    QString m_path;
    QLockFile m_lock;
};

} // namespace tavril
