#pragma once

#include "models/TaskRef.h"
#include "time/Calendar.h"

#include <QList>
#include <QString>

#include <functional>

namespace tavril {

class AppSettings;
class TimeTracker;

// What the reports window reads and calls; all of it outlives the window.
struct ReportsContext {
    TimeTracker& tracker;
    AppSettings& settings;
    // The repository's tasks, offered in the entry editor after the recent ones.
    std::function<QList<TaskRef>()> repositoryTasks;
    std::function<Calendar()> calendar;
    // Where the save dialog starts; the user's documents folder.
    QString documentsFolder;
};

} // namespace tavril
