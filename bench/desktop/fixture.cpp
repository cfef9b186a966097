// Writes a realistic profile for the desktop harness with the application's own encoders and stores: a year
// of entries (the last one running), local tasks, and one connected ClickUp environment whose token is in
// the keyring, so the launch is not a first run. Runs inside the harness's private session: the folders
// come from XDG_DATA_HOME and XDG_CONFIG_HOME, the token goes to that session's keyring.
//
//   tavrilon_desktop_fixture [entries] [local tasks]
#include "SampleNames.h"
#include "models/TimeEntry.h"
#include "services/AccountStore.h"
#include "services/UserDefaults.h"
#include "storage/AppPaths.h"
#include "storage/CodableFile.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"
#include "storage/StoredFile.h"
#include "support/LibsecretKeychain.h"
#include "time/Clock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QRandomGenerator>
#include <QTimeZone>

#include <cstdio>

using namespace tavril;

namespace {

using samples::clients;
using samples::lists;
using samples::objects;
using samples::verbs;

QString taskName(QRandomGenerator& random) {
    return verbs[random.bounded(verbs.size())] + u' ' + objects[random.bounded(objects.size())];
}

// Makes the pool of 400 tasks the history draws from, all under the accountId of the environment
// added in main.
QList<TaskRef> clickUpTasks(QRandomGenerator& random, const QString& accountId) {
    QList<TaskRef> tasks;
    for (int i = 0; i < 400; ++i) {
        const int client = random.bounded(clients.size());
        const int list = random.bounded(lists.size());
        // The number grows by 7919 each time and is written in base 36, so no two tasks share an
        // id: i = 0 gives 65536, hence 86c1ekg, and i = 1 gives 73455, hence 86c1kof.
        const QString id = QStringLiteral("86c%1").arg(0x10000 + i * 7919, 0, 36);
        tasks.append(TaskRef{
            .id = id,
            .name = taskName(random),
            .source = TaskSource::clickup,
            .url = QStringLiteral("https://app.clickup.com/t/") + id,
            .status = QStringLiteral("en curso"),
            .location = TaskLocation{.spaceId = QStringLiteral("9015%1").arg(client),
                                     .spaceName = QStringLiteral("Clientes"),
                                     .folderId = QStringLiteral("90154%1").arg(client * 10),
                                     .folderName = clients[client],
                                     .listId = QStringLiteral("90156%1").arg(client * 100 + list),
                                     .listName = lists[list]},
            .statusType = QStringLiteral("custom"),
            .accountId = accountId,
        });
    }
    return tasks;
}

// Walks from the newest entry to the oldest and prepends each one, so the file lists them oldest
// first. A count of 0 gives an empty array.
QByteArray entriesFile(int count, QRandomGenerator& random, const QList<TaskRef>& tasks,
                       const QDateTime& now) {
    // Back from now, so the last entry runs and the year ends today.
    QList<TimeEntry> entries;
    QDateTime start = now.addSecs(-600);
    for (int i = 0; i < count; ++i) {
        TimeEntry entry{.id = QUuid::createUuid(),
                        .task = tasks[random.bounded(tasks.size())],
                        .start = start,
                        .end = i == 0 ? std::nullopt : std::optional(start.addSecs(60 + random.bounded(900))),
                        .origin = EntryOrigin::menuBar,
                        .remoteId = QString::number(4000000000LL + i),
                        .lastConfirmedAt = start.addSecs(30)};
        entries.prepend(entry);
        // Each start lies 1200 to 2399 seconds before the following one, so at least 241 seconds
        // separate two entries. The mean step is about half an hour: 20,000 entries reach back
        // some 416 days.
        start = start.addSecs(-(1200 + random.bounded(1200)));
    }
    QByteArray bytes = "[";
    for (const TimeEntry& entry : std::as_const(entries)) {
        // A length above 1 means an entry already follows the bracket, so commas go only between
        // entries.
        if (bytes.size() > 1) {
            bytes += ',';
        }
        JSONCoding::encodeTo(bytes, EntryFormat::toJson(entry));
    }
    bytes += ']';
    return bytes;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavrilon"));
    // Text that is not a number becomes 0, which writes an empty history.
    const int entryCount = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    const int localCount = argc > 2 ? QByteArray(argv[2]).toInt() : 5000;
    SystemClock clock;
    // The fixed seed repeats the same draws for the same arguments; the UUIDs and the dates still
    // differ between runs.
    QRandomGenerator random(20261217);

    UserDefaults defaults(UserDefaults::standardFilePath(), &clock);
    LibsecretKeychain keychain;
    AccountStore accounts(defaults, keychain);
    ClickUpAccount account = accounts.add(QStringLiteral("Trabajo"));
    account.teamId = QStringLiteral("9001");
    account.userId = 7;
    accounts.update(account);
    // The write is a coroutine: waitFor turns the event loop until it ends, which needs the
    // application object made above. A refusal stops here, before the history and the local tasks
    // are written.
    if (QCoro::waitFor(keychain.write(QStringLiteral("pk_desktop_harness"), account.tokenKey())) !=
        Keychain::Outcome::done) {
        std::fprintf(stderr, "fixture: the keyring refused the token\n");
        return 1;
    }

    const QString support = AppPaths::supportDirectory();
    const QList<TaskRef> tasks = clickUpTasks(random, account.id);
    StoredFile entries(QDir(support).filePath(QStringLiteral("entries.json")), FileRole::userData, &clock);
    if (!entries.write(entriesFile(entryCount, random, tasks, clock.now()))) {
        return 1;
    }
    QList<TaskRef> local;
    for (int i = 0; i < localCount; ++i) {
        local.append(TaskRef{.id = QStringLiteral("local-") +
                                   QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                             .name = taskName(random) + QStringLiteral(" %1").arg(i),
                             .source = TaskSource::local});
    }
    if (!CodableFile<QList<TaskRef>>::userData(QDir(support).filePath(QStringLiteral("local-tasks.json")),
                                               clock)
             .save(local)) {
        return 1;
    }
    // Printed only once everything is written, so a caller can take the folder from standard
    // output.
    std::printf("%s\n", qPrintable(support));
    return 0;
}
