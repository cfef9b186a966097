/*
 * Feeds the page of tasks hidden today: the hidden-tasks service supplies the tasks and their
 * order, the task list supplies fresher copies, and rows() turns the result into maps for QML.
 * Rows are rebuilt at each read, so rowsChanged only tells the view to read again, and it is held
 * back while the page is not live. Starting or opening a task begins with its id, which is looked
 * up again in the merged list.
 */
#include "features/panel/HiddenTasksPage.h"

#include "models/DueLabel.h"

#include "services/AppSettings.h"
#include "services/HiddenTasksService.h"
#include "services/TimeTracker.h"
#include "time/Clock.h"

#include <QHash>
#include <QVariantMap>

namespace tavril {

HiddenTasksPage::HiddenTasksPage(TimeTracker& tracker, HiddenTasksService& hidden, AppSettings& settings,
                                 TaskList tasks, const Clock& clock, std::function<Calendar()> calendar,
                                 QObject* parent)
    : QObject(parent)
    , m_tracker(tracker)
    , m_hidden(hidden)
    , m_settings(settings)
    , m_tasks(std::move(tasks))
    , m_clock(clock)
    , m_calendar(std::move(calendar)) {
    connect(&hidden, &HiddenTasksService::stateChanged, this, &HiddenTasksPage::notifyRows);
    connect(&settings, &AppSettings::clientLevelChanged, this, &HiddenTasksPage::notifyRows);
}

void HiddenTasksPage::setLive(bool live) {
    m_live = live;
    if (live && m_stale) {
        m_stale = false;
        emit rowsChanged();
    }
}

void HiddenTasksPage::notifyRows() {
    if (!m_live) {
        m_stale = true;
        return;
    }
    emit rowsChanged();
}

QList<TaskRef> HiddenTasksPage::tasks() const {
    QList<TaskRef> result = m_hidden.state().hiddenTasks(m_clock.now(), m_calendar());
    // With nothing hidden the task list is not asked for, and without a task source the snapshots
    // stand as they are.
    if (result.isEmpty() || !m_tasks) {
        return result;
    }
    // Each hidden task as the task list has it now (the first of two sharing an id); a hidden task no longer
    // listed keeps its snapshot. Only the few hidden ids are hashed, not the whole list.
    QHash<QString, qsizetype> wanted;
    // Maps each id to its place, so fresher copies land in the same slots: with B and A hidden, a
    // list of A, C, B fills slot 1, then slot 0, and the order stays B, A.
    for (qsizetype i = 0; i < result.size(); ++i) {
        wanted.insert(result.at(i).id, i);
    }
    const QList<TaskRef> current = m_tasks();
    for (const TaskRef& task : current) {
        if (const auto found = wanted.constFind(task.id); found != wanted.cend()) {
            result[*found] = task;
            // Erasing the id makes a later task with the same id miss, so the first copy wins, and
            // it lets the loop end once nothing is left to find.
            wanted.erase(found);
            if (wanted.isEmpty()) {
                break;
            }
        }
    }
    return result;
}

bool HiddenTasksPage::isEmpty() const {
    // Swapping in fresher copies does not change the count, so the merge is skipped.
    return m_hidden.state().hiddenTasks(m_clock.now(), m_calendar()).isEmpty();
}

QVariantList HiddenTasksPage::rows() const {
    QVariantList rows;
    const ClientLevel level = m_settings.clientLevel();
    // One moment and one calendar serve the due labels of all rows, so rows built around midnight
    // agree on what today is.
    const QDateTime now = m_clock.now();
    const Calendar calendar = m_calendar();
    for (const TaskRef& task : tasks()) {
        const bool canOpen = task.source == tavril::TaskSource::clickup || task.url.has_value();
        // The buttons a hovered row offers, as the shared task row draws them.
        QVariantList actions;
        if (canOpen) {
            actions.append(QVariantMap{{QStringLiteral("symbol"), QStringLiteral("info-lg")},
                                       {QStringLiteral("help"), m_openHelp},
                                       {QStringLiteral("name"), QStringLiteral("open")}});
        }
        actions.append(QVariantMap{{QStringLiteral("symbol"), QStringLiteral("eye")},
                                   {QStringLiteral("help"), m_unhideHelp},
                                   {QStringLiteral("name"), QStringLiteral("unhide")}});
        // Without a due label the keys stay, with an empty text and -1, so all rows have the same
        // shape.
        const std::optional<DueLabel> due = DueLabel::make(task, now, calendar);
        rows.append(QVariantMap{
            {QStringLiteral("id"), task.id},
            {QStringLiteral("name"), task.name},
            {QStringLiteral("clientName"), task.location.clientName(level)},
            {QStringLiteral("clientKey"), task.location.clientKey(level)},
            {QStringLiteral("canOpen"), canOpen},
            {QStringLiteral("dueText"), due ? due->text.toUpper() : QString()},
            {QStringLiteral("dueUrgency"), due ? static_cast<int>(due->urgency) : -1},
            {QStringLiteral("actions"), actions},
        });
    }
    return rows;
}

std::optional<TaskRef> HiddenTasksPage::find(const QString& taskId) const {
    for (const TaskRef& task : tasks()) {
        if (task.id == taskId) {
            return task;
        }
    }
    return std::nullopt;
}

void HiddenTasksPage::enterRow(const QString& taskId) {
    if (m_hovered != taskId) {
        m_hovered = taskId;
        emit hoveredChanged();
    }
}

// If the pointer moves from A to B and B's enter arrives first, A's late leave finds B stored and
// changes nothing.
void HiddenTasksPage::leaveRow(const QString& taskId) {
    if (m_hovered == taskId) {
        m_hovered.reset();
        emit hoveredChanged();
    }
}

void HiddenTasksPage::unhide(const QString& taskId) {
    m_hidden.unhide(taskId);
    // Counted after the removal, so showing the last one again does not leave the user on an empty
    // page.
    if (m_hidden.count() == 0) {
        back();
    }
}

void HiddenTasksPage::unhideAll() {
    m_hidden.unhideAll();
    back();
}

void HiddenTasksPage::activate(const QString& taskId) {
    // The running task is not started again, so its entry goes on and the click only closes the
    // panel. An id that is no longer found closes it too.
    if (m_tracker.current() && m_tracker.current()->task.id == taskId) {
        emit closeRequested();
        return;
    }
    if (const std::optional<TaskRef> task = find(taskId)) {
        m_tracker.start(*task, EntryOrigin::menuBar, ChangeCause::local);
    }
    emit closeRequested();
}

void HiddenTasksPage::openTask(const QString& taskId) {
    if (const std::optional<TaskRef> task = find(taskId)) {
        emit openTaskRequested(*task);
    }
}

void HiddenTasksPage::back() {
    emit backRequested();
}

} // namespace tavril
