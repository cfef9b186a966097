/*
 * Drives SaveMonitor through real stores and files whose writes are made to fail by a cap on file
 * size, with a manual scheduler in place of waiting. A failed save travels from the store or
 * CodableFile to the monitor, which emits a notice, keeps the file pending and arms a retry; a
 * save that lands later ends the episode with a second notice. Most tests follow that path by
 * opening a FileSizeLimit scope, failing a write inside it, leaving the scope and then advancing
 * the scheduler or flushing. The last test checks only the wording that SaveNotices builds.
 */
#include "storage/SaveMonitor.h"
#include "FileReplacements.h"
#include "LogCapture.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "StorageTestSupport.h"
#include "storage/CodableFile.h"
#include "storage/JSONEntryStore.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// What a full disk says here: root writes into read-only folders, but not past a cap on file sizes.
const QString tooLarge = QStringLiteral("el archivo supera el tamaño máximo permitido");

class SaveMonitorTest : public StorageTest {
protected:
    SaveMonitorTest() {
        // Connected without a context object, so the lambda runs directly inside the emit. A
        // notice is therefore already in m_notices when the upsert, flush or advance that caused
        // it returns.
        QObject::connect(&m_monitor, &SaveMonitor::notice, [this](const QString& text, bool important) {
            m_notices.emplace_back(text, important);
        });
    }

    QString entriesPath() const { return pathOf("entries.json"); }
    QList<QUuid> storedIds() const {
        QList<QUuid> ids;
        // Reads the file through a fresh store, so the result is what reached the disk and not
        // what the store under test holds in memory. This second store is not watched and adds no
        // notices.
        for (const TimeEntry& entry : JSONEntryStore(entriesPath(), m_clock).entries()) {
            ids.append(entry.id);
        }
        return ids;
    }
    // Larger than any cap the tests set.
    static TimeEntry bigEntry(int n) {
        // The hour is 9 + n, so bigEntry(2) starts at 11:00 and n has to stay below 15 for the
        // time to be valid.
        TimeEntry entry = makeEntry(n, utcAt(9 + n));
        entry.note = QString(2048, u'x');
        return entry;
    }

    // The order of these members matters: the monitor is built on the scheduler, and the scheduler
    // on the clock of the base class. Stores local to a test body are destroyed before any of
    // them.
    ManualScheduler m_scheduler{m_clock};
    SaveMonitor m_monitor{m_scheduler};
    std::vector<std::pair<QString, bool>> m_notices;
};

} // namespace

TEST_F(SaveMonitorTest, AFailedSaveIsToldOnceRetriedEveryThirtySecondsAndToldAgainOnceItLands) {
    LogCapture log;
    JSONEntryStore store(entriesPath(), m_clock);
    store.watchSaves(m_monitor);
    ASSERT_TRUE(store.upsert(makeEntry(1, utcAt(9))));
    const QByteArray before = fileBytes(entriesPath());
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(m_scheduler.activeTimers(), 0) << "nothing waits, nothing is armed";

    {
        // The cap leaves 100 bytes over the file as it stands, while the note of a big entry alone
        // takes 2048, so the rewrite with entry 2 cannot fit. The cap ends with this scope, which
        // is how space comes back.
        FileSizeLimit limit(static_cast<rlim_t>(before.size() + 100));
        EXPECT_FALSE(store.upsert(bigEntry(2)));
        EXPECT_FALSE(store.upsert(bigEntry(3)));
        // The reason in the middle is the text of the write error; the monitor adds the name of
        // the file and the promise to retry. The flag is true for a failure and false for the good
        // news further down.
        const std::vector<std::pair<QString, bool>> toldOnce{
            {QStringLiteral("No se pudo guardar el registro: ") + tooLarge +
                 QStringLiteral(". Tavrilon lo reintentará."),
             true}};
        EXPECT_EQ(m_notices, toldOnce) << "one notice for the whole episode, the second failure included";
        EXPECT_TRUE(m_monitor.hasPending());
        EXPECT_EQ(m_monitor.pendingSummary(), QStringLiteral("Cambios sin guardar en el registro: ") +
                                                  tooLarge + QStringLiteral(". Tavrilon lo reintentará."));

        // The retry while the cap holds fails too, and says nothing new.
        m_scheduler.advance(30s);
        EXPECT_EQ(m_notices, toldOnce);
        // A failed replacement leaves the previous file whole: the bytes are those from before the
        // first failure.
        EXPECT_EQ(fileBytes(entriesPath()), before);
        EXPECT_EQ(store.entries().size(), 3) << "the changes stay in memory";
    }

    // Space again: the next retry, 30 s after the last one, writes what waited.
    m_scheduler.advance(29s);
    // The failed retry at 30 s set the next one for 60 s. At 59 s nothing has been written, and
    // one second later the retry lands.
    EXPECT_EQ(fileBytes(entriesPath()), before);
    m_scheduler.advance(1s);
    // One retry brings both entries, because the store writes its whole current state and not one
    // change at a time.
    EXPECT_EQ(storedIds(), (QList<QUuid>{entryUuid(1), entryUuid(2), entryUuid(3)}));
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[1], std::make_pair(QStringLiteral("Ya se ha guardado el registro."), false));
    EXPECT_FALSE(m_monitor.hasPending());
    EXPECT_EQ(m_monitor.pendingSummary(), QString());
    EXPECT_EQ(m_scheduler.activeTimers(), 0) << "nothing waits any more";

    // Later writes that land say nothing; a new failure is a new episode, told again, and the next change
    // that lands ends it without waiting for the timer.
    ASSERT_TRUE(store.upsert(makeEntry(4, utcAt(14))));
    EXPECT_EQ(m_notices.size(), 2u);
    {
        FileSizeLimit limit(16);
        // The removal fails on disk but holds in memory. The write of entry 5 carries it along,
        // which is why entry 4 is missing from the stored ids below.
        EXPECT_FALSE(store.remove(entryUuid(4)));
    }
    ASSERT_EQ(m_notices.size(), 3u);
    EXPECT_TRUE(m_notices[2].second);
    EXPECT_TRUE(store.upsert(makeEntry(5, utcAt(15))));
    // No time has passed since the failure, so this notice came from the successful upsert itself.
    ASSERT_EQ(m_notices.size(), 4u);
    EXPECT_EQ(m_notices[3].first, QStringLiteral("Ya se ha guardado el registro."));
    EXPECT_EQ(storedIds(), (QList<QUuid>{entryUuid(1), entryUuid(2), entryUuid(3), entryUuid(5)}));
    // Every failed attempt is in the log, the retries included.
    EXPECT_EQ(
        log.lines().filter(QStringLiteral("Tavrilon: error guardando entries.json: ") + tooLarge).size(), 4);
}

TEST_F(SaveMonitorTest, FlushingWritesWhatWaitsAtOnce) {
    JSONEntryStore store(entriesPath(), m_clock);
    store.watchSaves(m_monitor);
    {
        FileSizeLimit limit(16);
        store.upsert(bigEntry(1));
        // Still no room: flushing tries, fails and keeps the change waiting.
        m_monitor.flush();
        EXPECT_TRUE(m_monitor.hasPending());
    }
    // Nothing had been saved before, so a failed write must not leave a partial file at the path
    // either.
    EXPECT_FALSE(QFile::exists(entriesPath()));

    m_monitor.flush();
    EXPECT_EQ(storedIds(), QList<QUuid>{entryUuid(1)});
    EXPECT_FALSE(m_monitor.hasPending());
    // One notice for the failure and one for the save that landed; the flush that failed in
    // between added none.
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[1].first, QStringLiteral("Ya se ha guardado el registro."));
}

TEST_F(SaveMonitorTest, ASaveThatFailedBeforeTheWatchBeganIsPendingAtOnce) {
    JSONEntryStore store(entriesPath(), m_clock);
    {
        FileSizeLimit limit(16);
        // Nobody is listening yet. The store has to remember this failure so that watchSaves can
        // hand it to the monitor on joining.
        store.upsert(bigEntry(1));
    }
    store.watchSaves(m_monitor);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_TRUE(m_notices[0].first.startsWith(QStringLiteral("No se pudo guardar el registro: ")));
    EXPECT_TRUE(m_monitor.hasPending());
    // The handed-over failure gets a retry timer like any other: no further change is made, yet
    // the entry reaches the disk after 30 s.
    m_scheduler.advance(30s);
    EXPECT_EQ(storedIds(), QList<QUuid>{entryUuid(1)});
}

TEST_F(SaveMonitorTest, EveryFileOfTheUsersGoesThroughTheSameRule) {
    // Any value file: what the owner writes again is its current value.
    QList<QString> value{QStringLiteral("uno")};
    auto file = CodableFile<QList<QString>>::userData(pathOf("local-tasks.json"), m_clock);
    // The callback holds value by reference, so a retry writes the list as it is at that moment.
    // Here that is uno and dos, although the watch began when it held only uno. The watch is
    // declared last and so goes before the file and the list its callback uses.
    const auto watch = m_monitor.watch(file.storedFile(), UserFile::localTasks, [&] { file.save(value); });
    {
        FileSizeLimit limit(4);
        value.append(QStringLiteral("dos"));
        EXPECT_FALSE(file.save(value));
    }
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].first, QStringLiteral("No se pudieron guardar las tareas locales: ") + tooLarge +
                                      QStringLiteral(". Tavrilon lo reintentará."));
    m_scheduler.advance(30s);
    EXPECT_EQ(file.load(), value);
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[1].first, QStringLiteral("Ya se han guardado las tareas locales."));
}

// Space comes back for every file at once: one notice names them all (each notice replaces the one before,
// so three would show only the last).
TEST_F(SaveMonitorTest, FilesSavedAgainInOneRoundAreToldInOneNotice) {
    JSONEntryStore store(entriesPath(), m_clock);
    store.watchSaves(m_monitor);
    QList<QString> value{QStringLiteral("uno")};
    auto tasks = CodableFile<QList<QString>>::userData(pathOf("local-tasks.json"), m_clock);
    auto settings = CodableFile<QList<QString>>::userData(pathOf("defaults.json"), m_clock);
    const auto tasksWatch =
        m_monitor.watch(tasks.storedFile(), UserFile::localTasks, [&] { tasks.save(value); });
    const auto settingsWatch =
        m_monitor.watch(settings.storedFile(), UserFile::settings, [&] { settings.save(value); });
    {
        FileSizeLimit limit(4);
        // The files fail in the order tasks, history, settings, yet the notices below name
        // history, settings, tasks. The wording follows an order of its own, not that of the
        // failures or of the watches.
        EXPECT_FALSE(tasks.save(value));
        EXPECT_FALSE(store.upsert(bigEntry(1)));
        EXPECT_FALSE(settings.save(value));
    }
    ASSERT_EQ(m_notices.size(), 3u) << "each failure is told";
    m_notices.clear();

    m_scheduler.advance(30s);
    EXPECT_FALSE(m_monitor.hasPending());
    const std::vector<std::pair<QString, bool>> once{
        {QStringLiteral("Ya se han guardado el registro, los ajustes y las tareas locales."), false}};
    // The comparison covers the whole list, so a second notice for the same round would fail it.
    EXPECT_EQ(m_notices, once);

    // Flushing at quit is a round too.
    {
        FileSizeLimit limit(4);
        EXPECT_FALSE(tasks.save(value));
        EXPECT_FALSE(settings.save(value));
    }
    // Drops the two failure notices of the new episodes, leaving only what the flush says.
    m_notices.clear();
    m_monitor.flush();
    const std::vector<std::pair<QString, bool>> flushed{
        {QStringLiteral("Ya se han guardado los ajustes y las tareas locales."), false}};
    EXPECT_EQ(m_notices, flushed);
}

TEST_F(SaveMonitorTest, AFileWatchedNoLongerLeavesNothingWaiting) {
    auto store = std::make_unique<JSONEntryStore>(entriesPath(), m_clock);
    store->watchSaves(m_monitor);
    {
        FileSizeLimit limit(16);
        store->upsert(bigEntry(1));
    }
    int changes = 0;
    // Connected after the failure, so the count starts at zero and sees only the change that
    // dropping the store causes.
    QObject::connect(&m_monitor, &SaveMonitor::pendingChanged, [&] { ++changes; });
    store.reset();
    EXPECT_FALSE(m_monitor.hasPending());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m_scheduler.activeTimers(), 0);
    // Two retry periods go by. A retry still armed would call into the destroyed store.
    m_scheduler.advance(1min);

    // A store that outlives its monitor goes on saving on its own.
    JSONEntryStore other(pathOf("other.json"), m_clock);
    {
        SaveMonitor shortLived(m_scheduler);
        other.watchSaves(shortLived);
    }
    // The monitor this store was joined to is gone by now, so the save must not report to it.
    EXPECT_TRUE(other.upsert(makeEntry(2, utcAt(10))));
}

TEST_F(SaveMonitorTest, AFileThatIsNeverWrittenOverIsToldAndShownButNotWrittenAgain) {
    LogCapture log;
    // A folder stands where the history goes: nothing will ever be written there, so nothing is promised.
    ASSERT_TRUE(QDir().mkpath(entriesPath()));
    JSONEntryStore store(entriesPath(), m_clock);
    store.watchSaves(m_monitor);
    EXPECT_FALSE(store.upsert(makeEntry(1, utcAt(9))));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_TRUE(m_notices[0].first.startsWith(QStringLiteral("No se pudo guardar el registro: ")));
    EXPECT_TRUE(m_notices[0].first.endsWith(QStringLiteral("no se escribe encima.")));
    EXPECT_TRUE(m_monitor.hasPending());
    EXPECT_TRUE(
        m_monitor.pendingSummary().startsWith(QStringLiteral("Cambios sin guardar en el registro: ")));
    EXPECT_FALSE(m_monitor.pendingSummary().contains(QStringLiteral("reintentará")));
    EXPECT_EQ(m_scheduler.activeTimers(), 0);
    log.clear();
    // Ten retry periods. The log was cleared just before, so the first failure does not count.
    m_scheduler.advance(5min);
    EXPECT_TRUE(log.lines().isEmpty()) << "no retries filling the log";
}

TEST(SaveNoticesTest, EachFileIsNamedInSentencesThatReadWell) {
    struct Case {
        UserFile file;
        const char* failed;
        const char* savedAgain;
    };
    // The rows fix the grammar: the history is singular (pudo, ha guardado), the other names are
    // plural (pudieron, han guardado).
    const Case cases[] = {
        {UserFile::history,
         "No se pudo guardar el registro: no queda espacio en el disco. Tavrilon lo reintentará.",
         "Ya se ha guardado el registro."},
        {UserFile::settings,
         "No se pudieron guardar los ajustes: no queda espacio en el disco. Tavrilon lo reintentará.",
         "Ya se han guardado los ajustes."},
        {UserFile::localTasks,
         "No se pudieron guardar las tareas locales: no queda espacio en el disco. Tavrilon lo reintentará.",
         "Ya se han guardado las tareas locales."},
        {UserFile::completions,
         "No se pudieron guardar las tareas completadas: no queda espacio en el disco. Tavrilon lo "
         "reintentará.",
         "Ya se han guardado las tareas completadas."},
        {UserFile::hiddenTasks,
         "No se pudieron guardar las tareas ocultas: no queda espacio en el disco. Tavrilon lo reintentará.",
         "Ya se han guardado las tareas ocultas."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedAgain);
        EXPECT_EQ(SaveNotices::failed(c.file, QStringLiteral("no queda espacio en el disco")),
                  QString::fromUtf8(c.failed));
        EXPECT_EQ(SaveNotices::savedAgain(c.file), QString::fromUtf8(c.savedAgain));
    }

    const QString full = QStringLiteral("no queda espacio en el disco");
    EXPECT_EQ(SaveNotices::pending({}), QString());
    // Files with the same reason share one list and the reason is said once. With different
    // reasons, as in the next check, each reason gets its own part after a semicolon, and the
    // promise to retry still comes once at the end.
    EXPECT_EQ(SaveNotices::pending(
                  {{UserFile::history, full}, {UserFile::settings, full}, {UserFile::hiddenTasks, full}}),
              QStringLiteral("Cambios sin guardar en el registro, los ajustes y las tareas ocultas: no queda "
                             "espacio en el disco. Tavrilon lo reintentará."));
    EXPECT_EQ(
        SaveNotices::pending(
            {{UserFile::history, full}, {UserFile::settings, QStringLiteral("permiso denegado")}}),
        QStringLiteral("Cambios sin guardar en el registro: no queda espacio en el disco; en los ajustes: "
                       "permiso denegado. Tavrilon lo reintentará."));
}
