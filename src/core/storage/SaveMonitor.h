#pragma once

#include "storage/StoredFile.h"
#include "time/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavril {

// The files the user's work lives in, as the user is told about them.
enum class UserFile {
    history,     // entries.json
    settings,    // defaults.json: settings, environments, window places
    localTasks,  // local-tasks.json
    completions, // completed.json
    hiddenTasks, // hidden-today.json
};

namespace SaveNotices {

// "No se pudo guardar el registro: no queda espacio en el disco. Tavrilon lo reintentará." Without the
// promise when writing again cannot help (the reason then says why nothing is written).
QString failed(UserFile file, const QString& reason, bool willRetry = true);
// "Ya se ha guardado el registro."
QString savedAgain(UserFile file);
// Several files saved again at once, in one sentence: "Ya se han guardado el registro y los ajustes."
QString savedAgain(const QList<UserFile>& files);
// What stays on show while changes wait: "Cambios sin guardar en el registro y los ajustes: no queda
// espacio en el disco. Tavrilon lo reintentará." Files with the same reason share it; empty when none.
struct Pending {
    UserFile file;
    QString reason;
    bool willRetry = true;
};
QString pending(const QList<Pending>& files);
// What the log keeps when the program ends with changes unwritten: "se sale sin haber guardado los cambios
// en el registro: no queda espacio en el disco." Empty when none.
QString lostAtQuit(const QList<Pending>& files);

} // namespace SaveNotices

// Keeps the user's files from falling silently behind what the program shows. A save that does not land
// leaves the change in its owner's memory; from then on the file is pending: its owner writes it again
// every retryInterval, on the next change anyway, and at quit (flush()), until a write lands. The user is
// told once when a file starts to be pending, with the reason, and once when it is saved again (the files
// one round of writing again saves are told in one notice, as each notice replaces the one before). A file
// whose writes are blocked (StoredFile::writesBlocked) is pending too, but not written again: nothing could
// land.
class SaveMonitor final : public QObject {
    Q_OBJECT
public:
    static constexpr Milliseconds retryInterval{30000};

    // The scheduler must outlive the monitor.
    explicit SaveMonitor(Scheduler& scheduler, QObject* parent = nullptr);
    ~SaveMonitor() override;

    // While it lives, a file is watched. It may outlive the monitor.
    class Watch {
    public:
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        friend class SaveMonitor;
        Watch(SaveMonitor& monitor, int id);
        QPointer<SaveMonitor> m_monitor;
        int m_id;
    };

    // Follows every write of `file`, one of the user's; `saveAgain` writes its owner's current state through
    // that same file. A file whose last write failed before it was watched is pending at once. The file and
    // the owner must outlive the handle (destroy the handle first, then the file).
    [[nodiscard]] std::unique_ptr<Watch> watch(StoredFile& file, UserFile what,
                                               std::function<void()> saveAgain);
    // The same for an owner that writes on a thread of its own: `settle` waits until the writes it has
    // begun have landed or failed (and been told), so that flush() knows what is still pending.
    [[nodiscard]] std::unique_ptr<Watch> watch(StoredFile& file, UserFile what,
                                               std::function<void()> saveAgain, std::function<void()> settle);

    bool hasPending() const;
    // The files that wait, each with why, in a fixed order (that of UserFile).
    QList<SaveNotices::Pending> pendingFiles() const;
    // SaveNotices::pending() of the files that wait; empty when every one is saved.
    QString pendingSummary() const;

    // Writes every pending file again now: quitting must not leave a change behind that a write could still
    // save. Waits for the writes under way first, and for those it starts. What still fails is logged, as
    // every failed save is.
    void flush();

signals:
    // Something to tell the user: a file whose save failed (important), or that was saved again.
    void notice(const QString& text, bool important);
    // A file started or stopped waiting, or the reason it waits changed.
    void pendingChanged();

private:
    struct Watched {
        int id = 0;
        StoredFile* file = nullptr;
        UserFile what = UserFile::history;
        std::function<void()> saveAgain;
        std::function<void()> settle;
        std::optional<QString> pending;
        bool retried() const { return pending && !file->writesBlocked(); }
    };
    Watched* find(int id);
    void written(int id);
    void forget(int id);
    void retryPending();
    void settleAll();
    void updateTimer();

    Scheduler& m_scheduler;
    QList<Watched> m_files;
    int m_nextId = 1;
    bool m_retrying = false;
    // The files the round under way saved again, told together once it is over.
    QList<UserFile> m_savedInRound;
    std::unique_ptr<TimerHandle> m_retry;
};

} // namespace tavril
