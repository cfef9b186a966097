#pragma once

#include "features/panel/PickerRow.h"
#include "models/ClickUpAccount.h"
#include "models/TaskLocation.h"
#include "models/TaskRef.h"
#include "search/TaskSearch.h"
#include "services/TimeTracker.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace tavril::PanelRows {

inline constexpr int recentWorkLimit = 20;
inline constexpr int recentRowLimit = 6;
inline constexpr int dueRowLimit = 80;
inline constexpr int searchLimit = 40;

inline const QString recentSection = QStringLiteral("recent");
inline const QString dueSection = QStringLiteral("due");
inline const QString searchSection = QStringLiteral("search");

// Everything the task list is built from, read from the services at one moment.
struct Inputs {
    std::optional<QString> runningTaskId;
    QList<TaskRef> tasks;
    // The task source's revision of `tasks`.
    quint64 tasksRevision = 0;
    QMap<QString, QDateTime> completedAt;
    QList<TimeTracker::RecentWork> recentWork;
    QList<ClickUpAccount> accounts;
    std::optional<ClickUpAccount> active;
    ClientLevel level = ClientLevel::folder;
    QString query;
    QSet<QString> hiddenIds;

    bool operator==(const Inputs&) const = default;
};

// Whether both give the same rows: equal but, perhaps, for when the running task was last worked on. That is
// "now" and moves every second, and it decides nothing while both times are past the task's completion here.
bool sameRows(const Inputs& a, const Inputs& b);

// The rows of the task list: with no search text (once the blanks around the query are trimmed, line breaks
// kept), the recent tasks and the open tasks by due date, each under its title; with one, the ranked
// matches. Either way a create row ends the list. Pure.
QList<PickerRow> build(const Inputs& inputs);
// The same rows, searched through the caller's cache of the tasks' foldings (kept by tasksRevision).
QList<PickerRow> build(const Inputs& inputs, TaskSearch::Cache& search);

} // namespace tavril::PanelRows
