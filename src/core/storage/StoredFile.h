#pragma once

#include "storage/FileAccess.h"
#include "time/Clock.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tavril {

// What a stored file holds, which decides what happens when it cannot be read back.
enum class FileRole {
    // The user's own records: an existing file that cannot be decoded is renamed aside before anything is
    // written over it, and one that cannot be read at all is kept and never written over.
    userData,
    // Rebuilt from elsewhere: a regular file that cannot be read or decoded is simply replaced by the next
    // save. What is not a regular file (a link, a folder, a FIFO, a device) is never written through nor
    // replaced, whatever the role.
    cache,
};

// The disk side of one stored JSON file: reading its bytes, the unreadable-file rule, atomic writes and the
// failure log line. The encoding is its owner's (CodableFile, JSONEntryStore).
class StoredFile {
public:
    // The clock stamps the name of a file set aside; it is only used for user data and may be null for
    // caches. It must outlive this object.
    StoredFile(QString path, FileRole role, const Clock* clock);

    const QString& path() const { return m_path; }
    // The bare file name, as log lines give it.
    QString fileName() const;
    FileRole role() const { return m_role; }

    // Larger stored files are unreadable: ten years of heavy tracking fill a few tens of megabytes.
    static constexpr qint64 maximumSize = qint64(256) * 1024 * 1024;

    // The file's bytes; none when it is missing, cannot be read, is not a regular file or is larger than
    // maximumSize. A user-data file that exists but cannot be read blocks every later save until a read
    // succeeds; what is not a regular file is never written over, whatever the role.
    std::optional<QByteArray> read();

    // What reading a file found. readAhead() takes it without touching any StoredFile, on any thread (the
    // launch reads the history while the display is being set up); take() then does with it exactly what
    // read() would have done.
    using Reading = FileReading;
    static Reading readAhead(const QString& path) { return readRegularFile(path, maximumSize); }
    std::optional<QByteArray> take(Reading reading);
    // The owner could not decode what read() gave. User data is renamed aside ("<name>.unreadable-" + UTC
    // yyyyMMddTHHmmssZ) with one log line; when that rename fails, saves are blocked instead.
    // Gives the path of the copy set aside, if any.
    std::optional<QString> rejectContent();
    // Set while the last read of user data found a file it could not use: its content was rejected (set
    // aside to copyPath, or, when that failed, kept at the path) or it could not be read at all, or is no
    // regular file (kept at the path, never written over). What the user is told once at launch.
    struct Unreadable {
        std::optional<QString> copyPath;
    };
    const std::optional<Unreadable>& unreadable() const { return m_unreadable; }
    // True once a read or write decided the state of the file on disk (user data is vetted before its first
    // save).
    bool vetted() const { return m_vetted; }

    // Writes the bytes atomically (replaceFileAtomically). On failure logs
    // "Tavrilon: error guardando <name>: <error>" and returns false; the previous file stays as it was.
    bool write(const QByteArray& bytes);
    // Logs the save failure line for an error found before writing (for instance while encoding).
    bool failSave(const QString& error) const;
    // Why writes are refused without touching the disk (see writesBlocked(), and the process-wide check that
    // storedFileWriteRefusal() asks); none when they may go ahead.
    std::optional<QString> blockedReason() const;
    // Takes the outcome of a write of this file made elsewhere (with replaceFileAtomically, on another
    // thread) as write() takes its own: a failure is logged and kept in writeFailure(), and the observer is
    // told. Returns whether it landed.
    bool recordWrite(std::optional<QString> failure);

    // Set while the last write did not land: why, in Spanish ("no queda espacio en el disco"). What the file
    // holds then is older than its owner's state; the next write that lands clears it.
    const std::optional<QString>& writeFailure() const { return m_writeFailure; }
    // Whether writes are refused without touching the disk (a file of the user's that could not be read, or
    // what is no regular file, stands at the path): writing again cannot land before the file is read again.
    bool writesBlocked() const { return !m_blockedBecause.isEmpty(); }
    // Called after every write, landed or not (not after a failure found before writing, which another write
    // would meet again). One observer; an empty function removes it.
    void setWriteObserver(std::function<void()> observer) { m_writeObserver = std::move(observer); }

private:
    QString m_path;
    FileRole m_role;
    const Clock* m_clock;
    bool m_vetted = false;
    // Why saves must not touch the file; empty when they may.
    QString m_blockedBecause;
    std::optional<Unreadable> m_unreadable;
    std::optional<QString> m_writeFailure;
    std::function<void()> m_writeObserver;
};

// What the user is told, once, when a file of theirs could not be read: `what` followed by where the copy
// set aside went ("No se pudieron leer los ajustes; se ha guardado una copia en …"), or, when it could not be
// set aside, that the file stays unchanged at its path.
QString unreadableFileNotice(const QString& what, const std::optional<QString>& copyPath,
                             const QString& path);

// Writes one line to the application's log (standard error), as literal text.
void logLine(const QString& line);

// Asked before any stored file is written (the activity log too), on whatever thread writes it: none when the
// write may go on, else why it may not, in Spanish, and nothing is written. One check for the process, set
// before the first write (the application's data-folder lock sets it) and cleared with an empty function;
// setting it waits for a check under way on another thread. Without one every write goes on.
using StoredFileWriteCheck = std::function<std::optional<QString>()>;
void setStoredFileWriteCheck(StoredFileWriteCheck check);
std::optional<QString> storedFileWriteRefusal();

} // namespace tavril
