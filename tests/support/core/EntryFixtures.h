/*
 * Gives tests short ways to make the values they compute with. Instants come out in UTC whichever
 * zone they were written in, and a location or task made here can be passed on to build an entry.
 * Ids are predictable: those of locations follow from names, those of entries from a counter.
 */
#pragma once

// Small builders of tasks, entries and wall-clock instants for the computation tests.

#include "models/TaskLocation.h"
#include "models/TaskRef.h"
#include "models/TimeEntry.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace tavril::testing {

inline const QTimeZone madrid{"Europe/Madrid"};
inline const QTimeZone santiago{"America/Santiago"};

// A wall-clock time in a zone, as the UTC instant it names.
inline QDateTime local(const QTimeZone& zone, int year, int month, int day, int hour, int minute = 0,
                       int second = 0) {
    // Noon in Madrid in July, two hours ahead of UTC, becomes 10:00 UTC.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), zone).toUTC();
}

inline QDateTime utc(int year, int month, int day, int hour, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// Ids are made from the names, so equal names give equal ids: space "Ops" gets "s-Ops" in each
// call.
inline TaskLocation folderLocation(const QString& space, const QString& folder, const QString& list) {
    TaskLocation location;
    location.spaceId = QStringLiteral("s-") + space;
    location.spaceName = space;
    location.folderId = QStringLiteral("f-") + folder;
    location.folderName = folder;
    location.listId = QStringLiteral("l-") + list;
    location.listName = list;
    return location;
}

inline TaskRef makeTask(const QString& id, const QString& name, TaskLocation location = {}) {
    TaskRef task;
    task.id = id;
    task.name = name;
    task.source = TaskSource::clickup;
    task.location = std::move(location);
    return task;
}

inline TimeEntry makeEntry(const TaskRef& task, const QDateTime& start, std::optional<QDateTime> end,
                           EntryOrigin origin = EntryOrigin::menuBar) {
    // Shared by all callers in the process and not reset between tests, so an entry's id depends
    // on how many were made before it.
    static int counter = 0;
    TimeEntry entry;
    // The counter fills the last group as 12 decimal digits: the first entry's ends in
    // 000000000001.
    entry.id = QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(++counter, 12, 10, QChar(u'0')));
    entry.task = task;
    entry.start = start;
    entry.end = std::move(end);
    entry.origin = origin;
    return entry;
}

} // namespace tavril::testing
