#pragma once

#include <QString>

#include <mutex>
#include <optional>

namespace tavril {

// Only one Tavrilon may own the data folder at a time. The single-instance check lives on a session's own
// D-Bus bus, so two sessions of one user (a remote desktop beside the local one, two X displays, a home
// shared between machines) would each run an instance, and each save would replace the other's changes.
//
// The lock is the kernel's, on the open lock file (an open-file-description lock, taken without waiting):
// the kernel lets it go when its process ends however it ends (killed, crashed), so a lock left behind never
// keeps anyone out, whatever process now has the PID written in it, in whatever PID namespace. What the file
// holds (the holder's PID, program and host) only tells the user who has it.
class DataFolderLock {
public:
    enum class Outcome {
        // This process owns the folder until the lock is destroyed.
        owned,
        // Another Tavrilon owns it; nothing may be written.
        heldElsewhere,
        // The lock file could not be made (a read-only folder, no permission): the process runs without the
        // guarantee for now, and takes the lock before its first write (see guardWrites()).
        unavailable,
    };

    explicit DataFolderLock(const QString& folder);
    // Lets the folder go: the file is removed while still held, then closed.
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Tries once, without waiting; once owned, stays owned.
    Outcome take();
    bool owned() const;

    // From now on until this lock goes, every stored file's write first makes sure this process owns the
    // folder: a lock that could not be made at launch (the folder was read-only) is tried again before each
    // write, so the first write that lands follows the lock. Once another Tavrilon holds it, writes are
    // refused with heldElsewhereReason() and retried as any failed save is. A folder where the lock still
    // cannot be made lets the write go on, as the launch did. Writes may come from any thread.
    void guardWrites();

    // Who holds it, as its file says ("el proceso 1234 en portatil"); empty when that cannot be read.
    QString holder() const;
    QString path() const { return m_path; }

    static QString fileName() { return QStringLiteral("tavrilon.lock"); }
    // The first sentence of what a second instance says, in Spanish.
    static QString heldElsewhereMessage();
    // What follows it: who holds the folder, where its lock file is and how to get it back.
    QString heldElsewhereDetails() const;
    // Why a write is refused while another Tavrilon holds the folder, as a save's failure tells it.
    QString heldElsewhereReason() const;

private:
    Outcome takeLocked();
    std::optional<QString> refusalBeforeWrite();

    QString m_path;
    mutable std::mutex m_mutex;
    // The open lock file while it is held; -1 otherwise.
    int m_fd = -1;
    bool m_guarding = false;
};

} // namespace tavril
