/*
 * Words the notices about saves that failed or landed, and runs the retries behind them. Each
 * watched file reports its writes to written(), which compares the file's failure with the one
 * last recorded and signals only a difference. The timer and flush() both go through
 * retryPending(); while its m_retrying flag is set, written() gathers successes and updateTimer()
 * does nothing. Callbacks and slots may change m_files, so files are looked up by id and a pointer
 * from find() must not be kept across them.
 */
#include "storage/SaveMonitor.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace tavril {

using namespace Qt::StringLiterals;

namespace {

struct Naming {
    // With its article, as it stands inside a sentence.
    QString noun;
    // Chooses the verb: "No se pudieron guardar los ajustes", but "No se pudo guardar el
    // registro".
    bool plural = false;
};

Naming naming(UserFile file) {
    // Without a default case a compiler can warn of a new UserFile that has no name here; the
    // return after the switch covers a value outside the enumeration.
    switch (file) {
    case UserFile::history:
        return {QStringLiteral("el registro"), false};
    case UserFile::settings:
        return {QStringLiteral("los ajustes"), true};
    case UserFile::localTasks:
        return {QStringLiteral("las tareas locales"), true};
    case UserFile::completions:
        return {QStringLiteral("las tareas completadas"), true};
    case UserFile::hiddenTasks:
        return {QStringLiteral("las tareas ocultas"), true};
    }
    return {QStringLiteral("los datos"), true};
}

// "a", "a y b", "a, b y c".
QString listed(const QStringList& items) {
    // value(0) gives an empty string for an empty list, and this branch keeps last() below from
    // being called on one.
    if (items.size() <= 1) {
        return items.value(0);
    }
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + items.last();
}

const QString willRetry = QStringLiteral("Tavrilon lo reintentará.");

} // namespace

namespace SaveNotices {

// The reason must come without its full stop, which is added here before the promise or at the
// end.
QString failed(UserFile file, const QString& reason, bool retry) {
    const Naming name = naming(file);
    return (name.plural ? QStringLiteral("No se pudieron guardar ") : QStringLiteral("No se pudo guardar ")) +
           name.noun + QStringLiteral(": ") + reason + (retry ? QStringLiteral(". ") + willRetry : u"."_s);
}

QString savedAgain(UserFile file) {
    return savedAgain(QList<UserFile>{file});
}

QString savedAgain(const QList<UserFile>& files) {
    QStringList nouns;
    for (const UserFile file : files) {
        nouns.append(naming(file).noun);
    }
    // A single file can need the plural too: settings gives "Ya se han guardado los ajustes."
    const bool plural = files.size() > 1 || (files.size() == 1 && naming(files.first()).plural);
    return (plural ? QStringLiteral("Ya se han guardado ") : QStringLiteral("Ya se ha guardado ")) +
           listed(nouns) + u'.';
}

namespace {

// "el registro y los ajustes: no queda espacio en el disco; en las tareas locales: permiso denegado": one
// group per reason, in the order the reasons first come.
QString groupedByReason(const QList<Pending>& files) {
    QStringList reasons;
    QList<QStringList> nouns;
    for (const Pending& file : files) {
        // The two lists run in parallel, nouns[i] holding the files of reasons[i]. History failing
        // with A, settings with B and local tasks with A give "el registro y las tareas locales:
        // A; en los ajustes: B".
        qsizetype group = reasons.indexOf(file.reason);
        if (group < 0) {
            group = reasons.size();
            reasons.append(file.reason);
            nouns.append(QStringList());
        }
        nouns[group].append(naming(file.file).noun);
    }
    QStringList groups;
    for (qsizetype i = 0; i < reasons.size(); ++i) {
        // The first group goes without "en " because the callers' sentences already end in it.
        groups.append((i == 0 ? QString() : QStringLiteral("en ")) + listed(nouns.at(i)) +
                      QStringLiteral(": ") + reasons.at(i));
    }
    return groups.join(QStringLiteral("; "));
}

} // namespace

QString pending(const QList<Pending>& files) {
    if (files.isEmpty()) {
        return {};
    }
    // One file that will be retried is enough for the promise to be shown.
    const bool retry =
        std::any_of(files.cbegin(), files.cend(), [](const Pending& file) { return file.willRetry; });
    return QStringLiteral("Cambios sin guardar en ") + groupedByReason(files) +
           (retry ? QStringLiteral(". ") + willRetry : u"."_s);
}

QString lostAtQuit(const QList<Pending>& files) {
    if (files.isEmpty()) {
        return {};
    }
    return QStringLiteral("se sale sin haber guardado los cambios en ") + groupedByReason(files) + u'.';
}

} // namespace SaveNotices

SaveMonitor::Watch::Watch(SaveMonitor& monitor, int id)
    : m_monitor(&monitor)
    , m_id(id) {}

SaveMonitor::Watch::~Watch() {
    // The pointer is null once the monitor is gone, and the handle then has nothing to undo.
    if (m_monitor) {
        m_monitor->forget(m_id);
    }
}

SaveMonitor::SaveMonitor(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler) {}

SaveMonitor::~SaveMonitor() {
    // The files may outlive the monitor: none calls into it any more.
    for (const Watched& watched : std::as_const(m_files)) {
        watched.file->setWriteObserver({});
    }
}

std::unique_ptr<SaveMonitor::Watch> SaveMonitor::watch(StoredFile& file, UserFile what,
                                                       std::function<void()> saveAgain) {
    return watch(file, what, std::move(saveAgain), {});
}

std::unique_ptr<SaveMonitor::Watch> SaveMonitor::watch(StoredFile& file, UserFile what,
                                                       std::function<void()> saveAgain,
                                                       std::function<void()> settle) {
    const int id = m_nextId++;
    // Listed before the observer is set and before written() is called below, since written()
    // ignores an id it cannot find.
    m_files.append(Watched{id, &file, what, std::move(saveAgain), std::move(settle), std::nullopt});
    file.setWriteObserver([this, id] { written(id); });
    // A save that failed before anyone watched (while its owner was being built) counts as well.
    if (file.writeFailure()) {
        written(id);
    }
    return std::unique_ptr<Watch>(new Watch(*this, id));
}

SaveMonitor::Watched* SaveMonitor::find(int id) {
    const auto found = std::find_if(m_files.begin(), m_files.end(),
                                    [id](const Watched& watched) { return watched.id == id; });
    return found == m_files.end() ? nullptr : &*found;
}

void SaveMonitor::written(int id) {
    Watched* watched = find(id);
    if (!watched) {
        return;
    }
    const std::optional<QString>& failure = watched->file->writeFailure();
    // Equal covers both an ordinary success (none and none) and a retry that fails for the same
    // reason, so neither repeats a notice.
    if (failure == watched->pending) {
        return;
    }
    // The two differ here, so having had no failure means there is one now and *failure is valid.
    // When only the reason changes, neither flag is set and just pendingChanged() goes out.
    const bool started = !watched->pending;
    const bool ended = !failure;
    // What the notices need is copied, and the new state stored, before any signal: a slot may add
    // or drop a watch and leave `watched` dangling.
    const UserFile what = watched->what;
    const bool retry = !watched->file->writesBlocked();
    watched->pending = failure;
    updateTimer();
    if (started) {
        emit notice(SaveNotices::failed(what, *failure, retry), true);
    } else if (ended && m_retrying) {
        m_savedInRound.append(what);
    } else if (ended) {
        emit notice(SaveNotices::savedAgain(what), false);
    }
    emit pendingChanged();
}

void SaveMonitor::forget(int id) {
    Watched* watched = find(id);
    if (!watched) {
        return;
    }
    // Read before the entry is removed, as dropping a waiting file also changes what is pending.
    const bool wasPending = watched->pending.has_value();
    watched->file->setWriteObserver({});
    m_files.removeIf([id](const Watched& w) { return w.id == id; });
    updateTimer();
    if (wasPending) {
        emit pendingChanged();
    }
}

bool SaveMonitor::hasPending() const {
    return std::any_of(m_files.cbegin(), m_files.cend(),
                       [](const Watched& watched) { return watched.pending.has_value(); });
}

QList<SaveNotices::Pending> SaveMonitor::pendingFiles() const {
    QList<SaveNotices::Pending> files;
    for (const Watched& watched : m_files) {
        if (watched.pending) {
            files.append({watched.what, *watched.pending, watched.retried()});
        }
    }
    // In a fixed order, whichever failed first.
    std::stable_sort(files.begin(), files.end(),
                     [](const SaveNotices::Pending& a, const SaveNotices::Pending& b) {
                         // Files of the same kind compare equal and keep the order in which they
                         // were watched.
                         return static_cast<int>(a.file) < static_cast<int>(b.file);
                     });
    return files;
}

QString SaveMonitor::pendingSummary() const {
    return SaveNotices::pending(pendingFiles());
}

void SaveMonitor::flush() {
    // What the writes under way come to decides what is pending; the retries are waited for in turn.
    settleAll();
    retryPending();
    settleAll();
}

void SaveMonitor::settleAll() {
    // By id, as retryPending() walks: settling tells of writes, which may change the list.
    QList<int> ids;
    for (const Watched& watched : std::as_const(m_files)) {
        if (watched.settle) {
            ids.append(watched.id);
        }
    }
    for (const int id : std::as_const(ids)) {
        if (Watched* watched = find(id)) {
            // Called through a copy, because the callback may drop its own watch and with it the
            // stored function.
            const std::function<void()> settle = watched->settle;
            settle();
        }
    }
}

void SaveMonitor::retryPending() {
    // By id: a save may change the list (a success ends a file's wait) while this walks it.
    QList<int> ids;
    for (const Watched& watched : std::as_const(m_files)) {
        if (watched.retried()) {
            ids.append(watched.id);
        }
    }
    m_retrying = true;
    for (const int id : std::as_const(ids)) {
        // Looked up and tested again: an earlier save of this round may have removed this file,
        // saved it or left its writes blocked.
        if (Watched* watched = find(id); watched && watched->retried()) {
            const std::function<void()> saveAgain = watched->saveAgain;
            saveAgain();
        }
    }
    // A write that lands after this, as one on an owner's own thread can, is told by written() in
    // a notice of its own.
    m_retrying = false;
    updateTimer();
    if (!m_savedInRound.isEmpty()) {
        // Emptied before the notice, so that a round started from a slot does not tell these files
        // again.
        QList<UserFile> saved = std::exchange(m_savedInRound, {});
        std::sort(saved.begin(), saved.end());
        emit notice(SaveNotices::savedAgain(saved), false);
    }
}

void SaveMonitor::updateTimer() {
    if (m_retrying) {
        // Settled once the round is over: the timer that runs the round is not replaced under itself.
        return;
    }
    // A file whose writes are blocked does not keep the timer going, even though it is still
    // pending.
    if (std::none_of(m_files.cbegin(), m_files.cend(), [](const Watched& w) { return w.retried(); })) {
        if (m_retry) {
            m_retry->cancel();
        }
        return;
    }
    // A running timer is left alone: a second file that fails 20 s into the 30 s interval is
    // retried about 10 s later, and does not put off the first.
    if (!m_retry || !m_retry->isActive()) {
        m_retry = m_scheduler.repeat(retryInterval, retryInterval / 10, [this] { retryPending(); });
    }
}

} // namespace tavril
