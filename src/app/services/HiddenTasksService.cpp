#include "services/HiddenTasksService.h"

#include "services/TimeTracker.h"

#include <QDir>

namespace tavril {

HiddenTasksService::HiddenTasksService(TimeTracker& tracker, const QString& supportDirectory,
                                       const Clock& clock, std::function<Calendar()> calendar,
                                       QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_calendar(calendar ? std::move(calendar) : std::function<Calendar()>(&Calendar::current))
    // Only today's choices live here, worth nothing tomorrow: an unreadable file is simply replaced,
    // silently.
    , m_file(CodableFile<DailyHiddenTasks>::cache(QDir(supportDirectory).filePath(fileName))) {
    DailyHiddenTasks loaded = m_file.load().value_or(DailyHiddenTasks{});
    if (loaded.prune(m_clock.now(), m_calendar())) {
        m_file.save(loaded);
    }
    m_state = std::move(loaded);

    // Direct, and tied to this object's life: the tracker never calls into a destroyed service.
    connect(
        &tracker, &TimeTracker::events, this,
        [this](const TrackerEvent& event) {
            if (const auto* started = event.started()) {
                unhide(started->entry.task.id);
            }
        },
        Qt::DirectConnection);
}

int HiddenTasksService::count() const {
    return static_cast<int>(m_state.hiddenIds(m_clock.now(), m_calendar()).size());
}

void HiddenTasksService::hide(const TaskRef& task) {
    DailyHiddenTasks next = m_state;
    next.hide(task, m_clock.now(), m_calendar());
    setState(std::move(next));
}

void HiddenTasksService::unhide(const QString& taskId) {
    if (!m_state.entries.contains(taskId)) {
        return;
    }
    DailyHiddenTasks next = m_state;
    next.unhide(taskId);
    setState(std::move(next));
}

void HiddenTasksService::unhideAll() {
    DailyHiddenTasks next = m_state;
    next.unhideAll();
    setState(std::move(next));
}

void HiddenTasksService::watchSaves(SaveMonitor& monitor) {
    m_saveWatch = monitor.watch(m_file.storedFile(), UserFile::hiddenTasks, [this] { m_file.save(m_state); });
}

void HiddenTasksService::setState(DailyHiddenTasks state) {
    // A failed save is logged by the file and written again while a monitor watches; the panel still
    // follows what the user did.
    m_state = std::move(state);
    m_file.save(m_state);
    emit stateChanged();
}

} // namespace tavril
