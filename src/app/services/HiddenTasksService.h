#pragma once

#include "models/DailyHiddenTasks.h"
#include "models/TaskRef.h"
#include "storage/CodableFile.h"
#include "storage/SaveMonitor.h"
#include "time/Calendar.h"
#include "time/Clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tavril {

class TimeTracker;

// The tasks the user hid from the panel for the rest of the day, kept in "hidden-today.json" and written
// after every change. A task that starts (here or taken over from ClickUp) is shown again at once.
class HiddenTasksService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tavril::DailyHiddenTasks state READ state NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)

public:
    static inline const QString fileName = QStringLiteral("hidden-today.json");

    // Loads the file in the support folder and drops the entries of other days (saving only when some
    // went). The tracker, clock and support folder are the application's; the clock must outlive the
    // service.
    HiddenTasksService(TimeTracker& tracker, const QString& supportDirectory, const Clock& clock,
                       std::function<Calendar()> calendar = &Calendar::current, QObject* parent = nullptr);

    const DailyHiddenTasks& state() const { return m_state; }
    // Tasks hidden today; entries of earlier days stay until the next launch but no longer count.
    int count() const;

    void hide(const TaskRef& task);
    void unhide(const QString& taskId);
    void unhideAll();

    // Has the monitor follow the file's saves, writing the hidden tasks again while one has not landed.
    void watchSaves(SaveMonitor& monitor);

signals:
    void stateChanged();

private:
    void setState(DailyHiddenTasks state);

    const Clock& m_clock;
    std::function<Calendar()> m_calendar;
    CodableFile<DailyHiddenTasks> m_file;
    DailyHiddenTasks m_state;
    // Last: it goes before the file it watches.
    std::unique_ptr<SaveMonitor::Watch> m_saveWatch;
};

} // namespace tavril
