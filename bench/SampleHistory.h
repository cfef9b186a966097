/*
 * Builds repeatable time entries from a fixed seed and turns them into the text of a JSON array.
 * makeEntries owns the random generator and lends it to makeTasks, so the tasks take the first
 * draws and the entries the ones after; adding or moving a draw shifts the values that follow it.
 * encodeHistory works on the finished list and draws nothing. Entry ids come from
 * QUuid::createUuid, outside the seed, so they differ from run to run.
 */
#pragma once

#include "SampleNames.h"
#include "models/TimeEntry.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"

#include <QList>
#include <QRandomGenerator>
#include <QTimeZone>

// A generated history for the store benchmarks: 400 ClickUp tasks and entries over them, so every benchmark
// of the stored entries measures the same kind of file.
namespace tavril::samples {

inline QList<TaskRef> makeTasks(QRandomGenerator& random) {
    QList<TaskRef> tasks;
    for (int i = 0; i < 400; ++i) {
        const int client = random.bounded(clients.size());
        const int list = random.bounded(lists.size());
        // Base 36 of a number that grows with i, so no two tasks share an id: i = 0 gives 65536,
        // "1ekg", and the id "86c1ekg".
        const QString id = QStringLiteral("86c%1").arg(0x10000 + i * 7919, 0, 36);
        const QDateTime updated =
            QDateTime(QDate(2025, 1, 1), QTime(8, 0), QTimeZone::utc()).addSecs(i * 5000);
        // The location ids are built from the two indexes, so equal places get equal ids: client 2
        // with list 3 gives space "90152", folder "9015420" and list "90156203".
        tasks.append(TaskRef{
            .id = id,
            .name = verbs[random.bounded(verbs.size())] + u' ' + objects[random.bounded(objects.size())],
            .source = TaskSource::clickup,
            .dueHasTime = random.bounded(2) == 0,
            .url = QStringLiteral("https://app.clickup.com/t/") + id,
            .status = statuses[random.bounded(statuses.size())],
            .location = TaskLocation{.spaceId = QStringLiteral("9015%1").arg(client),
                                     .spaceName = QStringLiteral("Clientes"),
                                     .folderId = QStringLiteral("90154%1").arg(client * 10),
                                     .folderName = clients[client],
                                     .listId = QStringLiteral("90156%1").arg(client * 100 + list),
                                     .listName = lists[list]},
            .updatedAt = updated,
            .dueDate = updated.addDays(random.bounded(30)),
            .statusType = QStringLiteral("custom"),
            .accountId = QStringLiteral("5C1D7A2E-8B3F-4E61-9A0D-2F4B6C8E1A37"),
        });
    }
    return tasks;
}

// A year of entries, about 55 a working day, the last one running.
inline QList<TimeEntry> makeEntries(int count) {
    QRandomGenerator random(20260302);
    const QList<TaskRef> tasks = makeTasks(random);
    QList<TimeEntry> entries;
    QDateTime start(QDate(2025, 3, 3), QTime(7, 30), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        // A gap of 300 to 1499 seconds after the previous end, then a span of 60 to 659, so
        // entries come in start order and never overlap.
        start = start.addSecs(300 + random.bounded(1200));
        const QDateTime end = start.addSecs(60 + random.bounded(600));
        TimeEntry entry{.id = QUuid::createUuid(),
                        .task = tasks[random.bounded(tasks.size())],
                        .start = start,
                        .end = end,
                        .origin = random.bounded(5) == 0 ? EntryOrigin::clickup : EntryOrigin::menuBar,
                        .remoteId = QString::number(4000000000LL + i),
                        .lastConfirmedAt = start.addSecs(30)};
        if (random.bounded(6) == 0) {
            entry.note = QStringLiteral("Llamada con el cliente: revisar los cambios pendientes.");
        }
        entries.append(entry);
        start = end;
    }
    // Needs a count of at least 1, since last() has no element to return on an empty list.
    entries.last().end.reset();
    return entries;
}

// The entries as "entries.json" holds them.
inline QByteArray encodeHistory(const QList<TimeEntry>& entries) {
    QByteArray bytes = "[";
    for (const TimeEntry& entry : entries) {
        // A size above 1 means an entry already follows the bracket, so the comma goes between
        // entries and an empty list gives "[]".
        if (bytes.size() > 1) {
            bytes += ',';
        }
        bytes += JSONCoding::encode(EntryFormat::toJson(entry));
    }
    bytes += "]";
    return bytes;
}

} // namespace tavril::samples
