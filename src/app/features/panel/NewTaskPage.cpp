/*
 * Holds the state of the panel's new-task form and runs the creation behind it. The view writes
 * the name and the list through the setters, and canCreate gates createAndStart, which awaits the
 * creation closure and then starts the tracker on the new task. Lists, connection state and
 * creation are reached through the closures of NewTaskServices, bound by either factory. Lists and
 * accounts are read again at each query and not cached, so the view learns of new values through
 * listsChanged and accountsChanged.
 */
#include "features/panel/NewTaskPage.h"

#include "features/panel/PanelTaskSource.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/TaskRepository.h"
#include "services/TimeTracker.h"
#include "support/TypedText.h"
#include "util/Error.h"

#include <QVariantMap>

namespace tavril {

NewTaskServices NewTaskServices::of(TaskRepository& repository) {
    NewTaskServices services;
    services.projects = [&repository] { return repository.projects(); };
    services.isConnected = [&repository] { return repository.isConnected(); };
    // Not a coroutine itself: it moves its arguments on and hands back the repository's task, so
    // no coroutine frame depends on this closure's captures.
    services.createTask = [&repository](QString name, std::optional<ProjectList> list) {
        return repository.createTask(std::move(name), std::move(list));
    };
    return services;
}

NewTaskServices NewTaskServices::of(PanelTaskSource& source) {
    NewTaskServices services;
    services.projects = [&source] { return source.projects(); };
    services.isConnected = [&source] { return source.isConnected(); };
    services.createTask = [&source](QString name, std::optional<ProjectList> list) {
        return source.createTask(std::move(name), std::move(list));
    };
    return services;
}

NewTaskPage::NewTaskPage(TimeTracker& tracker, AppSettings& settings, AccountStore& accounts,
                         NewTaskServices services, QObject* parent)
    : QObject(parent)
    , m_tracker(tracker)
    , m_settings(settings)
    , m_accounts(accounts)
    , m_services(std::move(services)) {
    // Both feed one signal, because the badge depends on how many accounts there are and on which
    // one is active.
    connect(&accounts, &AccountStore::accountsChanged, this, &NewTaskPage::accountsChanged);
    connect(&accounts, &AccountStore::activeIdChanged, this, &NewTaskPage::accountsChanged);
    // The client level goes into the titles that listChoices makes, so they have to be read again.
    connect(&settings, &AppSettings::clientLevelChanged, this, &NewTaskPage::listsChanged);
}

// A suspended createAndStart holds its own copy of this pointer: it finds false on resuming and
// leaves the members alone.
NewTaskPage::~NewTaskPage() {
    *m_alive = false;
}

void NewTaskPage::setNewTaskName(const QString& name) {
    const QString kept = TypedText::oneLine(name);
    if (kept != m_name) {
        m_name = kept;
        emit newTaskNameChanged();
        emit canCreateChanged();
    } else if (kept != name) {
        // What was dropped is still in the field: it is told again, so it shows what is kept.
        emit newTaskNameChanged();
    }
}

void NewTaskPage::setNewTaskListId(const std::optional<QString>& id) {
    if (id != m_listId) {
        m_listId = id;
        emit newTaskListIdChanged();
    }
}

// The string property has no null, so an empty string stands for no list, as newTaskListIdText
// gives it out.
void NewTaskPage::setNewTaskListIdText(const QString& id) {
    setNewTaskListId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

bool NewTaskPage::canCreate() const {
    // What the repository would store of the name: a name of blanks alone is none.
    return !TypedText::usedLine(m_name).isEmpty() && !m_isCreating;
}

QVariantList NewTaskPage::listChoices() const {
    QVariantList choices;
    const QList<ProjectList> lists = m_services.projects ? m_services.projects() : QList<ProjectList>();
    for (const ProjectList& list : lists) {
        choices.append(QVariantMap{{QStringLiteral("id"), list.id},
                                   {QStringLiteral("title"), list.displayName(m_settings.clientLevel())}});
    }
    return choices;
}

// The position matches listChoices because both walk projects() in the same order: with lists a,
// b, c and c chosen it is 2.
int NewTaskPage::listIndex() const {
    if (!m_listId || !m_services.projects) {
        return -1;
    }
    const QList<ProjectList> lists = m_services.projects();
    for (qsizetype i = 0; i < lists.size(); ++i) {
        if (lists[i].id == *m_listId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool NewTaskPage::showsListChoice() const {
    return m_services.projects && !m_services.projects().isEmpty();
}

// Empty as soon as there is a list to choose. With none, a connected source means the lists are
// still awaited; an unset isConnected counts as not connected.
QString NewTaskPage::notice() const {
    if (showsListChoice()) {
        return {};
    }
    return m_services.isConnected && m_services.isConnected()
               ? QStringLiteral("Cargando clientes de ClickUp…")
               : QStringLiteral("ClickUp no está conectado: se guardará como tarea local.");
}

QString NewTaskPage::noticeSymbol() const {
    if (showsListChoice()) {
        return {};
    }
    return m_services.isConnected && m_services.isConnected() ? QStringLiteral("hourglass-split")
                                                              : QStringLiteral("info-circle");
}

bool NewTaskPage::showsAccountBadge() const {
    return m_accounts.accounts().size() >= 2 && m_accounts.active().has_value();
}

QString NewTaskPage::accountName() const {
    const std::optional<ClickUpAccount> active = m_accounts.active();
    return active ? active->name : QString();
}

int NewTaskPage::accountColorIndex() const {
    const std::optional<ClickUpAccount> active = m_accounts.active();
    // 0 is also a possible index of a real account, so showsAccountBadge, not this value, tells
    // whether there is one to show.
    return active ? active->colorIndex : 0;
}

void NewTaskPage::prepare(const QString& name, const std::optional<QString>& listId) {
    setNewTaskName(name);
    setNewTaskListId(listId);
    // An error from an earlier attempt must not greet a new opening.
    setCreateError(std::nullopt);
    // Sent even when both setters found nothing new: the lists may differ since the last opening,
    // which no setter here would notice.
    emit listsChanged();
    emit accountsChanged();
    requestFocus();
}

void NewTaskPage::requestFocus() {
    // A counter rather than a flag, so that a second request in a row (1, then 2) is still a
    // change to whoever compares values.
    ++m_focusRequests;
    emit focusRequested();
}

void NewTaskPage::setCreating(bool creating) {
    if (creating != m_isCreating) {
        m_isCreating = creating;
        emit isCreatingChanged();
        emit canCreateChanged();
    }
}

void NewTaskPage::setCreateError(std::optional<QString> error) {
    if (error != m_createError) {
        m_createError = std::move(error);
        emit createErrorChanged();
    }
}

void NewTaskPage::create() {
    // Fire and forget: the coroutine catches its own errors.
    (void)createAndStart();
}

QCoro::Task<> NewTaskPage::createAndStart() {
    // A second press while a creation runs ends here, as canCreate is false then, so it makes no
    // second task.
    if (!canCreate() || !m_services.createTask) {
        co_return;
    }
    // The id is resolved to a list only now. One that is no longer among the lists leaves this
    // empty, and the task is created without a list.
    std::optional<ProjectList> list;
    if (m_listId && m_services.projects) {
        for (const ProjectList& candidate : m_services.projects()) {
            if (candidate.id == *m_listId) {
                // Copied, since the lists returned by projects() live only as long as the loop.
                list = candidate;
                break;
            }
        }
    }
    // Set before the first suspension, so that a call arriving while the request runs already sees
    // it.
    setCreating(true);
    setCreateError(std::nullopt);

    // The page may go while the request runs: only the tracker and the alive flag are touched after it
    // unless the page still exists.
    const std::shared_ptr<bool> alive = m_alive;
    TimeTracker* tracker = &m_tracker;
    std::optional<TaskRef> created;
    std::optional<QString> failure;
    try {
        created = co_await m_services.createTask(m_name, list);
    } catch (...) {
        // Kept for later instead of shown here: the page may be gone by now, which is checked only
        // further down.
        failure = describeError(std::current_exception());
    }
    if (created) {
        // The creation completes even when the panel closed meanwhile: the task starts all the same.
        const bool alreadyRunning = tracker->current() && tracker->current()->task.id == created->id;
        if (!alreadyRunning) {
            tracker->start(*created, EntryOrigin::menuBar, ChangeCause::local);
        }
    }
    if (!*alive) {
        co_return;
    }
    // Cleared before closeRequested goes out, so whoever handles that signal finds the page ready
    // for another task.
    setCreating(false);
    if (created) {
        emit closeRequested();
    } else {
        setCreateError(failure);
    }
}

// The index counts in the lists as they are now. One outside them, such as -1 or 3 with three
// lists, leaves the current choice as it was.
void NewTaskPage::chooseList(int index) {
    const QList<ProjectList> lists = m_services.projects ? m_services.projects() : QList<ProjectList>();
    if (index >= 0 && index < lists.size()) {
        setNewTaskListId(lists[index].id);
    }
}

void NewTaskPage::back() {
    emit backRequested();
}

} // namespace tavril
