/*
 * Checks the composition root from outside: what it shows, what it sends to ClickUp and what it
 * leaves on disk when built, used and destroyed. A test prepares files, accounts and fake replies
 * first and then builds the root from the fixture's platform description, since launch already
 * acts on them. Delayed and posted work moves when the manual scheduler is driven, while network
 * replies, fades and the history thread's results need the real event loop, so tests alternate
 * between the two. Where persistence matters, the root is destroyed, which is what quitting
 * amounts to, and the files are read afresh.
 */
#include "app/AppEnvironment.h"
#include "FakeClickUpServer.h"
#include "FakeIdleTimeSource.h"
#include "FileSizeLimit.h"
#include "InMemoryKeychain.h"
#include "LogCapture.h"
#include "ManualScheduler.h"
#include "app/UnsavedChangesQuit.h"
#include "app/WindowManager.h"
#include "features/panel/MenuPanelController.h"
#include "features/panel/PanelTaskSource.h"
#include "features/reminders/ReminderBubble.h"
#include "features/reminders/ReminderPresentation.h"
#include "features/statusitem/StatusItemActions.h"
#include "features/statusitem/StatusItemController.h"
#include "features/statusitem/StatusItemPresenter.h"
#include "features/statusitem/StatusItemTitleSource.h"
#include "features/statusitem/StatusItemWindow.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/ClickUpSyncService.h"
#include "services/HiddenTasksService.h"
#include "services/ReminderScheduler.h"
#include "services/TaskRepository.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"
#include "storage/JSONEntryStore.h"
#include "storage/SaveMonitor.h"
#include "support/Sound.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using tavril::AppEnvironment;
using tavril::WindowManager;
using tavril::testing::FakeClickUpServer;
using tavril::testing::FakeReply;
using tavril::testing::ManualClock;
using tavril::testing::ManualScheduler;

// The composition root over a manual clock and scheduler, an in-memory keyring and temporary folders, with
// ClickUp's address pointed at the fake server.
class AppEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The address travels in the process's environment, so it is set before a test builds its
        // root and removed in TearDown, or it would leak into later tests of the same process.
        qputenv("TAVRILON_CLICKUP_API", m_clickUp.baseUrl().toString().toUtf8());
        m_platform.clock = m_clock;
        m_platform.scheduler = m_scheduler;
        m_platform.calendar = [] { return tavril::Calendar::fixed("Europe/Madrid"); };
        m_platform.keychain = m_keychain;
        m_platform.idleTime = std::make_shared<tavril::FakeIdleTimeSource>();
        m_platform.sound = std::make_shared<tavril::SilentSound>();
        m_platform.defaultsPath = m_folder.filePath(QStringLiteral("config/defaults.json"));
        m_platform.supportDirectory = m_folder.filePath(QStringLiteral("support"));
        m_platform.grabHotKey = false;
    }
    void TearDown() override { qunsetenv("TAVRILON_CLICKUP_API"); }

    // A connected environment: a workspace and a token in the keyring.
    void connectEnvironment() {
        // Uses a settings object and an account store of its own, which are gone when the method
        // returns; the root built later finds the account through the same file and keychain. Call
        // it before building the root.
        tavril::UserDefaults defaults(m_platform.defaultsPath);
        tavril::AccountStore accounts(defaults, *m_keychain);
        tavril::ClickUpAccount account = accounts.add(QStringLiteral("Trabajo"));
        account.teamId = QStringLiteral("9001");
        account.userId = 7;
        // The account is a local value, so the workspace and user set above reach the store
        // through this call.
        accounts.update(account);
        // A failed ASSERT leaves this helper but not the test that called it, which is why callers
        // check HasFatalFailure() next.
        ASSERT_TRUE(m_keychain->set(QStringLiteral("pk_test_token"), account.tokenKey()));
    }

    // A workspace with no spaces, no tasks and no running timer.
    void routeEmptyWorkspace() {
        m_clickUp.route("GET", QStringLiteral("team/9001/space"), FakeReply::json(R"({"spaces":[]})"));
        // last_page is true, so the empty first page is also the end of the listing.
        m_clickUp.route("GET", QStringLiteral("team/9001/task"),
                        FakeReply::json(R"({"tasks":[],"last_page":true})"));
        m_clickUp.route("GET", QStringLiteral("team/9001/time_entries/current"),
                        FakeReply::json(R"({"data":null})"));
    }

    // The notices' texts wherever a visible window shows them.
    static QStringList shownTexts() {
        // Walks the visual item tree of each visible Quick window and collects the text of items
        // named "toastText". Hidden windows are skipped, so a list with one text means that a
        // single notice is up.
        QStringList texts;
        // A std::function rather than an auto lambda, because the body has to call itself by name
        // for the children.
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("toastText")) {
                texts << item->property("text").toString();
            }
            for (QQuickItem* child : item->childItems()) {
                visit(child);
            }
        };
        for (QWindow* window : QGuiApplication::allWindows()) {
            if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible()) {
                visit(quick->contentItem());
            }
        }
        return texts;
    }

    // Creates the folders on the way and replaces any earlier content. The file is closed when the
    // function returns, so a root built next reads the whole of it.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A history of `count` closed entries of half an hour as the store writes it, the last one running,
    // ending now; longer than the glance at the file's end reads. Gives its entries.
    QList<tavril::TimeEntry> writeLongHistory(int count = 400) {
        QList<tavril::TimeEntry> entries;
        QByteArrayList texts;
        for (int n = 1; n <= count; ++n) {
            tavril::TimeEntry entry;
            entry.id = QUuid::createUuid();
            // Seven tasks are shared out among the entries, local-0 to local-6. With 400 entries
            // the last one belongs to local-1, as 400 = 57 * 7 + 1.
            entry.task.id = QStringLiteral("local-%1").arg(n % 7);
            entry.task.name = QStringLiteral("Maquetar la portada %1").arg(n % 7);
            entry.task.source = tavril::TaskSource::local;
            // Entries start 1800 seconds apart, oldest first. With 400 of them the first starts
            // 720000 seconds (200 hours) before now and the last 1800 seconds before now.
            entry.start = m_clock->now().addSecs(-1800LL * (count - n + 1));
            // A closed entry lasts 1500 seconds, which leaves a gap of 300 before the next start,
            // so none overlap. The last one gets no end and is therefore the running one.
            if (n < count) {
                entry.end = entry.start.addSecs(1500);
            }
            entry.origin = tavril::EntryOrigin::menuBar;
            entries.append(entry);
            texts.append(tavril::JSONCoding::encode(tavril::EntryFormat::toJson(entry)));
        }
        writeFile(entriesPath(), "[" + texts.join(",") + "]");
        return entries;
    }
    QString entriesPath() const { return m_platform.supportDirectory + QStringLiteral("/entries.json"); }
    // The history read ahead as a launch does, its glance taken and the rest not read yet.
    std::shared_ptr<tavril::JSONEntryStore::ReadAhead> readAheadGlanced() {
        // The history file must already be written, and the root must be built afterwards, since
        // it gets the read-ahead through the platform. The caller keeps the returned pointer to
        // hand over the rest with setHistory(). The platform keeps it too, so a test that builds
        // several roots calls this again for each.
        auto ahead = std::make_shared<tavril::JSONEntryStore::ReadAhead>(entriesPath());
        ahead->setGlance(tavril::JSONEntryStore::glance(entriesPath()));
        m_platform.entriesReadAhead = ahead;
        return ahead;
    }

    QTemporaryDir m_folder;
    FakeClickUpServer m_clickUp;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    // Built from *m_clock, so the clock has to stay declared above it.
    std::shared_ptr<ManualScheduler> m_scheduler = std::make_shared<ManualScheduler>(*m_clock);
    std::shared_ptr<tavril::InMemoryKeychain> m_keychain = std::make_shared<tavril::InMemoryKeychain>();
    AppEnvironment::Platform m_platform;
};

TEST_F(AppEnvironmentTest, AFirstRunOpensTheSettingsWindowAfterSixTenthsOfASecond) {
    AppEnvironment env(m_platform);
    // 599 ms and then 1 ms pin the delay from both sides: no window just before 600 ms, a window
    // exactly at it.
    m_scheduler->advance(599ms);
    EXPECT_EQ(env.windows().window(WindowManager::Kind::settings), nullptr);
    m_scheduler->advance(1ms);
    EXPECT_NE(env.windows().window(WindowManager::Kind::settings), nullptr);
    // No environment is stored, so this launch must not send ClickUp a single request.
    EXPECT_TRUE(m_clickUp.requests().isEmpty());
}

TEST_F(AppEnvironmentTest, ATokenWithoutAWorkspaceStillCountsAsAFirstRun) {
    {
        // The block ends before the root is built, so two settings objects never stand on the same
        // file at once. The account has a token but no teamId, which is the half-connected state
        // under test.
        tavril::UserDefaults defaults(m_platform.defaultsPath);
        tavril::AccountStore accounts(defaults, *m_keychain);
        const tavril::ClickUpAccount account = accounts.add(QStringLiteral("Sin espacio"));
        ASSERT_TRUE(m_keychain->set(QStringLiteral("pk_test_token"), account.tokenKey()));
    }
    AppEnvironment env(m_platform);
    m_scheduler->advance(600ms);
    EXPECT_NE(env.windows().window(WindowManager::Kind::settings), nullptr);
}

TEST_F(AppEnvironmentTest, AConnectedEnvironmentIsRefreshedThenPolledAndNoSettingsWindowOpens) {
    connectEnvironment();
    ASSERT_FALSE(HasFatalFailure());
    routeEmptyWorkspace();

    AppEnvironment env(m_platform);
    bool refreshed = false;
    // Connecting after construction is early enough: the refresh ends on network replies, and
    // those need the event loop that qWaitFor runs.
    QObject::connect(&env, &AppEnvironment::launchRefreshFinished, [&] { refreshed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 10000));
    // Polling hangs on the manual scheduler, so it has to be moved on before the first poll can go
    // out. The request itself then needs the real event loop, hence the wait that follows.
    m_scheduler->advance(1s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !m_clickUp.requestsTo("GET", QStringLiteral("team/9001/time_entries/current")).isEmpty();
        },
        10000));

    // The scheduler has moved a full second, well past the 600 ms of a first run, so a missing
    // window here means that none was due.
    EXPECT_EQ(env.windows().window(WindowManager::Kind::settings), nullptr);
    // The poll came after every request of the refresh.
    const auto requests = m_clickUp.requests();
    ASSERT_FALSE(requests.isEmpty());
    // The wait above ended with the poll's request recorded; finding it last shows that no request
    // of the refresh came after it.
    EXPECT_EQ(requests.last().path, QStringLiteral("team/9001/time_entries/current"));
}

TEST_F(AppEnvironmentTest, AConnectionChangeRebuildsTheProvidersThenPollsAndRefreshes) {
    routeEmptyWorkspace();
    AppEnvironment env(m_platform);
    // Starting without providers makes the single one counted later the work of the connection
    // change.
    EXPECT_TRUE(env.repo().providers().isEmpty());

    // The settings connect an environment, then tell the root.
    tavril::ClickUpAccount account = env.accounts().add(QStringLiteral("Trabajo"));
    account.teamId = QStringLiteral("9001");
    // add() and update() change the store; the root is told separately by
    // clickUpConnectionChanged(), the call this test is about.
    env.accounts().update(account);
    ASSERT_TRUE(m_keychain->set(QStringLiteral("pk_test_token"), account.tokenKey()));
    env.clickUpConnectionChanged();
    // Runs what the change has posted, so that the rebuilt providers can be counted without
    // waiting for the network.
    m_scheduler->runPosted();

    EXPECT_EQ(env.repo().providers().size(), 1);
    // Both the poll and the task refresh must have gone out. Their order is not checked here.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !m_clickUp.requestsTo("GET", QStringLiteral("team/9001/time_entries/current")).isEmpty() &&
                   !m_clickUp.requestsTo("GET", QStringLiteral("team/9001/task")).isEmpty();
        },
        10000));
}

TEST_F(AppEnvironmentTest, SettingsAndLocalTasksThatCouldNotBeReadAreToldOnceEachAfterTheHistory) {
    // Three kinds of damage: a valid array whose one element is not an entry, an object cut off
    // before its closing brace, and a task whose id is a number instead of text.
    writeFile(m_platform.supportDirectory + QStringLiteral("/entries.json"), "[17]");
    writeFile(m_platform.defaultsPath, "{\"reminderMinutes\": 4");
    writeFile(m_platform.supportDirectory + QStringLiteral("/local-tasks.json"), "[{\"id\": 1}]");

    AppEnvironment env(m_platform);
    // Finds the copy a launch set aside beside the original, named after it with ".unreadable-"
    // and a suffix. With none or several it gives a text such as "<0 copies>", so the comparison
    // fails and shows the count.
    const auto copyOf = [](const QString& path) {
        const QFileInfo file(path);
        const QStringList copies =
            file.dir().entryList({file.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
        return copies.size() == 1 ? file.dir().filePath(copies.first())
                                  : QStringLiteral("<%1 copies>").arg(copies.size());
    };
    const QStringList expected{
        QStringLiteral("No se pudo leer 1 registro; se ha guardado una copia en ") +
            copyOf(m_platform.supportDirectory + QStringLiteral("/entries.json")),
        QStringLiteral("No se pudieron leer los ajustes; se ha guardado una copia en ") +
            copyOf(m_platform.defaultsPath),
        QStringLiteral("No se pudieron leer las tareas locales; se ha guardado una copia en ") +
            copyOf(m_platform.supportDirectory + QStringLiteral("/local-tasks.json")),
    };
    // The notices wait for the scheduler; building the root alone shows nothing.
    EXPECT_TRUE(shownTexts().isEmpty());
    // Each in turn, once the one before has had its time on screen and gone (its fade runs in real time).
    const auto comesNext = [&](const QString& text) {
        // Looks before it moves the time, so a notice already up costs none of its display time.
        // Otherwise each try adds 10 ms to the manual clock, which ends the display, while
        // qWaitFor lets the real-time fade run.
        return QTest::qWaitFor(
            [&] {
                if (shownTexts() == QStringList{text}) {
                    return true;
                }
                m_scheduler->advance(10ms);
                return false;
            },
            5000);
    };
    m_scheduler->advance(1ms);
    EXPECT_EQ(shownTexts(), QStringList{expected[0]});
    // With the 1 ms above this makes 7999 ms since launch, and the first notice must still be up.
    m_scheduler->advance(7998ms);
    EXPECT_EQ(shownTexts(), QStringList{expected[0]});
    for (const QString& text : expected.mid(1)) {
        EXPECT_TRUE(comesNext(text)) << shownTexts().join(u'|').toStdString();
        // Less than the 7998 ms used for the first notice, because comesNext moves in 10 ms steps
        // and this one may have been up for a few of them before it was seen.
        m_scheduler->advance(7900ms);
        EXPECT_EQ(shownTexts(), QStringList{text});
    }
    // A minute more, and once the last fade is over nothing is left: no notice is told a second
    // time.
    m_scheduler->advance(60s);
    EXPECT_TRUE(QTest::qWaitFor([] { return shownTexts().isEmpty(); }, 5000));
}

TEST_F(AppEnvironmentTest, SettingsThatAreALinkAreKeptUnreadNeverWrittenThroughAndTold) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("defaults.json"));
    writeFile(target, "{\"reminderMinutes\": 45}");
    // The link's folder has to exist before the link can be made in it.
    QDir().mkpath(QFileInfo(m_platform.defaultsPath).absolutePath());
    ASSERT_TRUE(QFile::link(target, m_platform.defaultsPath));

    AppEnvironment env(m_platform);
    m_scheduler->advance(1ms);
    EXPECT_EQ(shownTexts(),
              QStringList{
                  QStringLiteral("No se pudieron leer los ajustes; el archivo se conserva sin cambios en ") +
                  m_platform.defaultsPath});
    // The first run's settings window comes up and stores its frame: never through the link.
    m_scheduler->advance(1s);
    EXPECT_NE(env.windows().window(WindowManager::Kind::settings), nullptr);
    // A second reason to save, this time a setting that the target also holds: had it been written
    // through the link, the 45 read below would be gone.
    env.settings().setReminderMinutes(10);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"reminderMinutes\": 45}"));
    // The link must survive as a link too. Had a regular file taken its place, symLinkTarget would
    // give an empty string.
    EXPECT_EQ(QFile::symLinkTarget(m_platform.defaultsPath), target);
}

TEST_F(AppEnvironmentTest, ReadableFilesAreNothingToTell) {
    // Leaves a readable settings file behind. Together with the empty task list below and a
    // history file that does not exist, this covers both readable and absent files, and neither
    // may bring up a notice.
    connectEnvironment();
    ASSERT_FALSE(HasFatalFailure());
    writeFile(m_platform.supportDirectory + QStringLiteral("/local-tasks.json"), "[]");
    AppEnvironment env(m_platform);
    m_scheduler->advance(20s);
    EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(AppEnvironmentTest, LaunchingAgainOpensThePanelUnlessAReminderWaits) {
    AppEnvironment env(m_platform);
    m_scheduler->runPosted();
    ASSERT_FALSE(env.statusActions().mainPanel().isVisible());
    // The panel opens through posted work, so its visibility is checked after runPosted().
    env.reopen();
    m_scheduler->runPosted();
    EXPECT_TRUE(env.statusActions().mainPanel().isVisible());

    env.statusActions().mainPanel().close();
    // Closing ends in real time, so the wait runs the event loop. Without it the panel could still
    // be on screen when the second half of the test begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.statusActions().mainPanel().isVisible(); }, 5000));
    env.testReminder();
    m_scheduler->runPosted();
    ASSERT_TRUE(env.bubbles().isReminderUp());
    // The same call as before, now with a reminder up: the panel must stay closed and the reminder
    // must not be disturbed.
    env.reopen();
    m_scheduler->runPosted();
    EXPECT_FALSE(env.statusActions().mainPanel().isVisible());
    EXPECT_TRUE(env.bubbles().isReminderUp());
}

TEST_F(AppEnvironmentTest, AReminderGoesFromTheSchedulerToTheBubbleAndItsAnswerToTheTracker) {
    AppEnvironment env(m_platform);
    m_scheduler->runPosted();
    // Makes the reminder independent of the hour and weekday that the manual clock happens to
    // show.
    env.settings().setWorkHoursOnly(false);
    tavril::TaskRef task;
    task.id = QStringLiteral("t1");
    task.name = QStringLiteral("Informe");
    task.source = tavril::TaskSource::local;
    env.tracker().start(task, tavril::EntryOrigin::menuBar, tavril::ChangeCause::local);
    // Counts the scheduler's offers, not the bubbles shown; the two differ later, when an offer is
    // refused.
    int offered = 0;
    QObject::connect(&env.reminders(), &tavril::ReminderScheduler::reminderDue, [&offered] { ++offered; });
    // Moves the clock without driving the scheduler, so the checks are the ones this test makes by
    // calling tick().
    const auto later = [this](std::chrono::seconds by) { m_clock->set(m_clock->now().addSecs(by.count())); };

    // Due, but the panel is on screen: the check offers nothing.
    later(31min);
    env.reopen();
    m_scheduler->runPosted();
    ASSERT_TRUE(env.statusActions().mainPanel().isVisible());
    env.reminders().tick();
    // The visible panel is what holds the reminder back, not the time: after the panel closes, the
    // next tick() offers one with the clock unmoved.
    EXPECT_EQ(offered, 0);

    // The panel gone, the next check puts the reminder up, and the next one is due an interval from now.
    env.statusActions().mainPanel().close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.statusActions().mainPanel().isVisible(); }, 5000));
    env.reminders().tick();
    EXPECT_EQ(offered, 1);
    ASSERT_TRUE(env.bubbles().isReminderUp());
    // The prompt is recorded at the moment it was shown; the reminder after it counts from there.
    EXPECT_EQ(env.reminders().lastPromptAt(), m_clock->now());
    const QDateTime shownAt = m_clock->now();

    // While it waits, the check offers nothing, and a forced reminder is refused and not recorded.
    later(31min);
    env.reminders().tick();
    EXPECT_EQ(offered, 1);
    env.testReminder();
    // The forced reminder is emitted, which takes the count from 1 to 2, but the bubble already up
    // refuses it. That is why the recorded time stays at the first showing, 31 minutes ago.
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(env.reminders().lastPromptAt(), shownAt);

    // The answer reaches the tracker, and the bubble goes.
    env.bubbles().currentReminder()->confirm();
    // The time recorded is that of the answer, 31 minutes after the reminder came up, not that of
    // the showing.
    EXPECT_EQ(env.tracker().current()->lastConfirmedAt, m_clock->now());
    EXPECT_FALSE(env.bubbles().isReminderUp());
}

TEST_F(AppEnvironmentTest, AStopThatDoesNotReachClickUpIsToldInANoticeAndInThePanelsWarning) {
    connectEnvironment();
    ASSERT_FALSE(HasFatalFailure());
    routeEmptyWorkspace();
    m_clickUp.route("POST", QStringLiteral("team/9001/time_entries/start"),
                    FakeReply::json(R"({"data":{"id":"R1","start":"1700000000000"}})"));
    // Starting succeeds and stopping fails, so the error seen later can come from the stop alone.
    m_clickUp.route("POST", QStringLiteral("team/9001/time_entries/stop"), FakeReply::raw(500, "caído"));
    AppEnvironment env(m_platform);
    bool refreshed = false;
    QObject::connect(&env, &AppEnvironment::launchRefreshFinished, [&] { refreshed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 10000));

    tavril::TaskRef task;
    task.id = QStringLiteral("t1");
    task.name = QStringLiteral("Informe trimestral");
    task.source = tavril::TaskSource::clickup;
    // Ties the task to the connected environment, so that its timer is sent to that workspace.
    task.accountId = env.accounts().accounts().first().id;
    env.tracker().start(task, tavril::EntryOrigin::menuBar, tavril::ChangeCause::local);
    m_scheduler->runPosted();
    // The start must have come back with its remote id before the stop; otherwise there would be
    // no ClickUp timer yet for the stop to be about.
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.tracker().current()->remoteId.has_value(); }, 10000));
    m_clock->advance(10min);
    env.tracker().stop(m_clock->now(), tavril::ChangeCause::local);
    m_scheduler->runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.sync().lastError().has_value(); }, 10000));

    // The message is made from the status code, 500; the reply's own body, "caído", does not
    // appear in it.
    const QString told =
        QStringLiteral("No se pudo parar el contador en ClickUp: ClickUp respondió 500: error interno del "
                       "servidor");
    // The same text has to be found in the sync service and in the panel's task source, and the
    // notice has to be up as a toast.
    EXPECT_EQ(env.sync().lastError(), told);
    EXPECT_EQ(env.taskSource().lastError(), told);
    EXPECT_EQ(env.bubbles().bubbleKind(), tavril::ReminderPresentation::BubbleKind::toast);
    // Nothing was changed back here.
    EXPECT_FALSE(env.tracker().current().has_value());
}

// The status item's menu reaches the other windows through the root's connections.
TEST_F(AppEnvironmentTest, TheStatusItemsMenuOpensTheReportsAndTheSettings) {
    AppEnvironment env(m_platform);
    // Runs the posted launch work without moving the time. The first-run settings window is due at
    // 600 ms, so it is not open yet and the check for no window in the loop holds for the settings
    // too.
    m_scheduler->runPosted();
    // The entry is the action's object name, by which findChild looks it up, not the label the
    // user reads.
    const struct {
        const char* entry;
        WindowManager::Kind kind;
    } cases[] = {{"reports", WindowManager::Kind::reports}, {"settings", WindowManager::Kind::settings}};
    for (const auto& c : cases) {
        // The window must not exist beforehand, or finding it after the trigger would prove
        // nothing.
        ASSERT_EQ(env.windows().window(c.kind), nullptr) << c.entry;
        QMenu menu;
        env.statusActions().fillContextMenu(menu);
        auto* action = menu.findChild<QAction*>(QString::fromLatin1(c.entry));
        ASSERT_NE(action, nullptr) << c.entry;
        action->trigger();
        EXPECT_NE(env.windows().window(c.kind), nullptr) << c.entry;
    }
}

// What the sync service tells of ClickUp reaches the user as a notice under the status item: a timer
// started in ClickUp, read by a poll, is taken over and told; so is its stop there.
TEST_F(AppEnvironmentTest, WhatClickUpChangedIsToldInANotice) {
    connectEnvironment();
    ASSERT_FALSE(HasFatalFailure());
    routeEmptyWorkspace();
    AppEnvironment env(m_platform);
    bool refreshed = false;
    QObject::connect(&env, &AppEnvironment::launchRefreshFinished, [&] { refreshed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 10000));
    m_scheduler->runPosted();
    // The launch refresh found no running timer, so the entry seen later can only come from the
    // poll.
    ASSERT_FALSE(env.tracker().current().has_value());

    // Five minutes back, to agree with the reply's duration: 5 * 60 * 1000 = 300000 ms, negative
    // because the timer is still running.
    const QDateTime startedThere = m_clock->now().addSecs(-5 * 60);
    m_clickUp.route("GET", QStringLiteral("team/9001/time_entries/current"),
                    FakeReply::json(QStringLiteral(R"({"data":{"id":"e-5","task":{"id":"t1","name":"Informe )"
                                                   R"(trimestral"},"start":"%1","duration":"-300000"}})")
                                        .arg(startedThere.toMSecsSinceEpoch())
                                        .toUtf8()));
    m_clickUp.route("GET", QStringLiteral("task/t1"),
                    FakeReply::json(R"({"id":"t1","name":"Informe trimestral"})"));
    // Asks for a poll directly instead of moving the scheduler by a polling interval.
    env.sync().pollNow();
    m_scheduler->runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.tracker().current().has_value(); }, 10000));
    // The entry carries the id ClickUp gave it, which shows that the timer there was taken over
    // and not started anew here.
    EXPECT_EQ(env.tracker().current()->remoteId, QStringLiteral("e-5"));

    const QString told = QStringLiteral("Desde ClickUp: Informe trimestral");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTexts().contains(told); }, 5000))
        << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(env.bubbles().bubbleKind(), tavril::ReminderPresentation::BubbleKind::toast);

    // Then stopped in ClickUp: the stop is followed and told.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.sync().isPolling(); }, 10000));
    // The wait above lets the first poll finish, so the reply changed below is met by the second
    // one.
    m_clock->advance(3min);
    m_clickUp.route("GET", QStringLiteral("team/9001/time_entries/current"),
                    FakeReply::json(R"({"data":null})"));
    env.sync().pollNow();
    m_scheduler->runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.tracker().current().has_value(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shownTexts().contains(QStringLiteral("Parado en ClickUp: Informe trimestral")); }, 5000))
        << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(env.bubbles().bubbleKind(), tavril::ReminderPresentation::BubbleKind::toast);
}

TEST_F(AppEnvironmentTest, TheStatusWindowComesBackWhereTheUserLeftIt) {
    QPoint corner;
    {
        // The inner block ends this root, so the position is checked as a later launch would find
        // it, in the file.
        AppEnvironment env(m_platform);
        tavril::StatusItemWindow* window = env.statusController().statusWindow();
        ASSERT_NE(window, nullptr) << "offscreen has no tray: the status window stands in";
        corner = window->geometry().topRight();
        // Dragged 100 to the left and 50 down.
        const auto send = [window](QEvent::Type type, QPoint local, Qt::MouseButtons held) {
            // Qt's convention for mouse events: a move carries no button of its own, and the one
            // held down appears in the set of pressed buttons. The global position is worked out
            // from where the window is at that moment.
            QMouseEvent event(type, QPointF(local), QPointF(window->mapToGlobal(local)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                              Qt::NoModifier);
            QApplication::sendEvent(window, &event);
        };
        send(QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton);
        // From (4, 4) to (-96, 54) in the window's own coordinates, which is the drag of -100 and
        // +50.
        send(QEvent::MouseMove, QPoint(-96, 54), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(-96, 54), Qt::NoButton);
    }
    tavril::UserDefaults stored(m_platform.defaultsPath);
    // The stored point is the top right corner after the drag. A corner that began at (790, 10)
    // would be stored as x 690 and y 60.
    EXPECT_EQ(stored.value(QStringLiteral("statusItem.windowTopRight")),
              QJsonValue(QJsonObject{{QStringLiteral("x"), corner.x() - 100},
                                     {QStringLiteral("y"), corner.y() + 50}}));

    AppEnvironment again(m_platform);
    EXPECT_EQ(again.statusController().statusWindow()->geometry().topRight(), corner + QPoint(-100, 50));
}

TEST_F(AppEnvironmentTest, EntriesThatCouldNotBeReadAreToldOnceWithTheCopysPlace) {
    ASSERT_TRUE(QDir().mkpath(m_platform.supportDirectory));
    QFile file(m_platform.supportDirectory + QStringLiteral("/entries.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A valid array with one element that is not an entry, so the store skips exactly one record,
    // as the singular "1 registro" of the notice says.
    file.write("[17]");
    // Closed by hand because the object lives on to the end of the test, and the bytes must be on
    // disk before the root reads them.
    file.close();

    AppEnvironment env(m_platform);
    ASSERT_TRUE(env.store().skippedOnLoad());
    // The path comes from the store's own report, so the notice must name the copy that was really
    // made.
    const QString expected = QStringLiteral("No se pudo leer 1 registro; se ha guardado una copia en ") +
                             env.store().skippedOnLoad()->copyPath.value_or(QString());
    EXPECT_TRUE(shownTexts().isEmpty());
    m_scheduler->advance(1ms);
    EXPECT_EQ(shownTexts(), QStringList{expected});
    EXPECT_EQ(env.bubbles().bubbleKind(), tavril::ReminderPresentation::BubbleKind::toast);
}

// A history save that does not land is told in a notice and in the status item's tooltip, and quitting
// writes it: the time shown is the time kept.
TEST_F(AppEnvironmentTest, AFailedSaveIsToldShownWhileItWaitsAndWrittenAtQuit) {
    const QString entries = m_platform.supportDirectory + QStringLiteral("/entries.json");
    const QString reason = QStringLiteral("el archivo supera el tamaño máximo permitido");
    tavril::TaskRef task;
    task.id = QStringLiteral("local-1");
    task.name = QStringLiteral("Informe");
    task.source = tavril::TaskSource::local;
    {
        AppEnvironment env(m_platform);
        // Lets the launch's own posted work finish, so that nothing but the failed save can bring
        // up a notice.
        m_scheduler->advance(1ms);
        {
            // While this object lives, writing the history fails with the size reason above. Its
            // block ends before the root does, so the root's last attempt finds the way clear.
            tavril::testing::FileSizeLimit limit(8);
            env.tracker().start(task, tavril::EntryOrigin::menuBar, tavril::ChangeCause::local);
            // The history is written on its own thread: its failure is known once the write is over.
            env.flushPendingSaves();
        }
        // The failed save does not undo the action: the timer runs in memory while the file does
        // not exist yet.
        EXPECT_TRUE(env.tracker().isRunning());
        EXPECT_FALSE(QFile::exists(entries));
        // Told once the action is over, not in the middle of it.
        EXPECT_TRUE(shownTexts().isEmpty());
        // The notice comes with the next turn of the real event loop; the manual scheduler is not
        // moved for it.
        QCoreApplication::processEvents();
        EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("No se pudo guardar el registro: ") + reason +
                                            QStringLiteral(". Tavrilon lo reintentará.")});
        // The status item keeps its own wording for a change that is still waiting, with the same
        // reason and promise to retry as the notice.
        EXPECT_EQ(env.statusController().presenter().source().unsavedChanges(),
                  QStringLiteral("Cambios sin guardar en el registro: ") + reason +
                      QStringLiteral(". Tavrilon lo reintentará."));
    }
    // The root is gone by now. Its destruction wrote the pending change, so the file that did not
    // exist above must hold the one entry.
    QFile file(entries);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray stored = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0).toObject().value(QStringLiteral("task")).toObject().value(QStringLiteral("name")),
              QStringLiteral("Informe"));
}

namespace {

// The ways a user asks to quit: the status item's "Salir de Tavrilon" and Ctrl+Q in one of the windows.
enum class QuitWay { menu, ctrlQ };

// Takes the same path as a user would. Its ASSERTs end this helper, not the calling test, so
// callers go on to check the outcome themselves.
void askToQuit(AppEnvironment& env, QuitWay way) {
    if (way == QuitWay::menu) {
        QMenu menu;
        env.statusActions().fillContextMenu(menu);
        QAction* quit = menu.findChild<QAction*>(QStringLiteral("quit"));
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(quit->text(), QStringLiteral("Salir de Tavrilon"));
        // The action runs inside this call, which matters because the menu and its actions go when
        // the block ends.
        quit->trigger();
    } else {
        QQuickView* window = env.windows().showReports();
        // The window has to be on screen before a key is sent to it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    }
}

// The id is the same whatever the name, so calls with different names still give one task.
tavril::TaskRef localTask(const QString& name) {
    tavril::TaskRef task;
    task.id = QStringLiteral("local-1");
    task.name = name;
    task.source = tavril::TaskSource::local;
    return task;
}

} // namespace

// Quitting while a change could not be written: one more attempt, and when it fails too a window says what
// is unsaved and why, and lets the user keep trying (the program stays) or quit without it. Keys alone
// answer it.
TEST_F(AppEnvironmentTest, QuittingWithAChangeThatCannotBeWrittenAsksFirst) {
    const QString reason = QStringLiteral("el archivo supera el tamaño máximo permitido");
    const QString entries = m_platform.supportDirectory + QStringLiteral("/entries.json");
    for (const QuitWay way : {QuitWay::menu, QuitWay::ctrlQ}) {
        SCOPED_TRACE(way == QuitWay::menu ? "Salir de Tavrilon" : "Ctrl+Q");
        // The previous round's root was destroyed after its limit had been lifted and could then
        // write the file. Each round must begin without it for the last check to mean anything.
        QFile::remove(entries);
        int quits = 0;
        // Stands in for ending the process and counts the calls. Set before the root is built,
        // since the root gets it through the platform.
        m_platform.quit = [&quits] { ++quits; };
        AppEnvironment env(m_platform);
        m_scheduler->advance(1ms);
        {
            tavril::testing::FileSizeLimit limit(8);
            env.tracker().start(localTask(QStringLiteral("Informe")), tavril::EntryOrigin::menuBar,
                                tavril::ChangeCause::local);
            // The history is written on a thread of its own: its failure is known once the write is over.
            env.flushPendingSaves();
            // The precondition of the whole round: without a pending change, quitting would not
            // ask.
            ASSERT_TRUE(env.saves().hasPending());

            askToQuit(env, way);
            // The extra attempt has failed under the limit, so the question is up and the quit has
            // not gone through.
            EXPECT_EQ(quits, 0);
            tavril::UnsavedChangesQuit* question = env.unsavedChangesQuit();
            ASSERT_NE(question, nullptr);
            ASSERT_TRUE(question->isVisible());
            QMessageBox* window = question->window();
            EXPECT_EQ(window->text(), QStringLiteral("Hay cambios que Tavrilon no ha podido guardar."));
            EXPECT_EQ(window->informativeText(),
                      QStringLiteral("Cambios sin guardar en el registro: ") + reason +
                          QStringLiteral(". Tavrilon lo reintentará.\n\nSi sales ahora, se perderán."));
            for (QPushButton* button : {question->keepTryingButton(), question->quitButton()}) {
                // Screen readers announce the accessible name, which must match the label on the
                // button.
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
                ASSERT_NE(accessible, nullptr);
                EXPECT_EQ(accessible->text(QAccessible::Name), button->text());
            }
            EXPECT_EQ(question->keepTryingButton()->text(), QStringLiteral("Seguir intentándolo"));
            EXPECT_EQ(question->quitButton()->text(), QStringLiteral("Salir sin guardar"));

            // Escape keeps trying: the window goes, the program stays.
            QTest::keyClick(window, Qt::Key_Escape);
            EXPECT_FALSE(question->isVisible());
            EXPECT_EQ(quits, 0);

            // Asked again, Tab reaches "Salir sin guardar" and Space takes it.
            askToQuit(env, way);
            // The same question object is shown again after Escape, so the pointer taken the first
            // time stays in use.
            ASSERT_TRUE(question->isVisible());
            // The window's own keyboard focus (whether the window manager made it the active one or not).
            EXPECT_EQ(window->focusWidget(), question->keepTryingButton());
            QTest::keyClick(question->keepTryingButton(), Qt::Key_Tab);
            ASSERT_EQ(window->focusWidget(), question->quitButton());
            QTest::keyClick(question->quitButton(), Qt::Key_Space);
            EXPECT_EQ(quits, 1);
        }
        // The limit is lifted here but the root still lives: choosing to quit without saving must
        // not have written the file behind the user's back.
        EXPECT_FALSE(QFile::exists(entries)) << "nothing was written before the root went";
    }
}

// The one more attempt at quitting lands, or a retry lands while the window asks: the quit goes on at once.
TEST_F(AppEnvironmentTest, QuittingOnceTheChangesCanBeWrittenQuitsWithoutAsking) {
    const QString entries = m_platform.supportDirectory + QStringLiteral("/entries.json");
    int quits = 0;
    m_platform.quit = [&quits] { ++quits; };
    AppEnvironment env(m_platform);
    m_scheduler->advance(1ms);
    {
        tavril::testing::FileSizeLimit limit(8);
        env.tracker().start(localTask(QStringLiteral("Informe")), tavril::EntryOrigin::menuBar,
                            tavril::ChangeCause::local);
        // Waits for the failed write while the limit still holds; once it is lifted, the same
        // write could succeed.
        env.flushPendingSaves();
    }
    ASSERT_TRUE(env.saves().hasPending());
    askToQuit(env, QuitWay::menu);
    // The attempt made while quitting lands, as the limit is gone, so the quit goes through inside
    // the request.
    EXPECT_EQ(quits, 1);
    // Either state will do: a question that was never created, or one that is not on screen.
    EXPECT_TRUE(env.unsavedChangesQuit() == nullptr || !env.unsavedChangesQuit()->isVisible());
    EXPECT_TRUE(QFile::exists(entries));

    // Asked while still full; space comes back and the retry writes it: the window goes and the quit is done.
    {
        tavril::testing::FileSizeLimit limit(8);
        // A second change to fail. The stop is set 60 seconds ahead, so the entry gets a length
        // although the clock has not moved.
        env.tracker().stop(m_clock->now().addSecs(60), tavril::ChangeCause::local);
        env.flushPendingSaves();
        ASSERT_TRUE(env.saves().hasPending());
        askToQuit(env, QuitWay::menu);
        ASSERT_NE(env.unsavedChangesQuit(), nullptr);
        EXPECT_TRUE(env.unsavedChangesQuit()->isVisible());
        // Still the one quit from the first half, as this second request is waiting on the user's
        // answer.
        EXPECT_EQ(quits, 1);
    }
    // The limit went with its block, so the retry that falls due here can write.
    m_scheduler->advance(tavril::SaveMonitor::retryInterval);
    // The retry is written on the history's own thread; its outcome comes back to this one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !env.saves().hasPending(); }, 5000));
    EXPECT_FALSE(env.unsavedChangesQuit()->isVisible());
    // From 1 to 2 without any button pressed: the request that was waiting is carried out once the
    // retry has landed.
    EXPECT_EQ(quits, 2);
}

// A session that ends (SIGTERM at logout) cannot ask: the root goes, makes the last attempt and the log
// names what was not written.
TEST_F(AppEnvironmentTest, ASessionsEndWithAChangeThatCannotBeWrittenLogsWhatIsLost) {
    const QString entries = m_platform.supportDirectory + QStringLiteral("/entries.json");
    tavril::testing::LogCapture log;
    {
        // Held by pointer so that the root can be destroyed while the limit is still in force.
        // Left to the end of the block, the limit, declared later, would go first and the last
        // write would succeed.
        auto env = std::make_unique<AppEnvironment>(m_platform);
        m_scheduler->advance(1ms);
        tavril::testing::FileSizeLimit limit(8);
        env->tracker().start(localTask(QStringLiteral("Informe")), tavril::EntryOrigin::menuBar,
                             tavril::ChangeCause::local);
        // The first write's failure, told once its thread is done with it.
        env->flushPendingSaves();
        // Drops the first failure's lines, so that the single error counted below is the one from
        // the last attempt.
        log.clear();
        env.reset();
    }
    EXPECT_FALSE(QFile::exists(entries));
    EXPECT_EQ(log.lines().filter(QStringLiteral("Tavrilon: error guardando entries.json")).size(), 1)
        << "the last attempt: " << log.joined().toStdString();
    // Apart from the write error, the log has to say that the program left with changes unsaved,
    // and why.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Tavrilon: se sale sin haber guardado los cambios en el "
                                                    "registro: el archivo supera el tamaño máximo "
                                                    "permitido.")))
        << log.joined().toStdString();
}

// The history is written on a thread of its own; quitting right after a start, a stop and a switch waits for
// their writes, so the file holds what the status item showed last.
TEST_F(AppEnvironmentTest, QuittingRightAfterAStartAStopAndASwitchLeavesThemAllInTheFile) {
    const QString entries = m_platform.supportDirectory + QStringLiteral("/entries.json");
    const auto task = [](const QString& id) {
        tavril::TaskRef ref;
        ref.id = id;
        ref.name = QStringLiteral("Tarea ") + id;
        ref.source = tavril::TaskSource::local;
        return ref;
    };
    {
        // There is no flushPendingSaves() in this block: the root's destruction alone has to wait
        // for the writes.
        AppEnvironment env(m_platform);
        env.tracker().start(task(QStringLiteral("local-1")), tavril::EntryOrigin::menuBar,
                            tavril::ChangeCause::local);
        m_clock->advance(60s);
        env.tracker().stop(m_clock->now(), tavril::ChangeCause::local);
        env.tracker().start(task(QStringLiteral("local-2")), tavril::EntryOrigin::menuBar,
                            tavril::ChangeCause::local);
        m_clock->advance(60s);
        // Starting while local-2 runs is the switch: it closes that entry and opens the third.
        env.tracker().start(task(QStringLiteral("local-3")), tavril::EntryOrigin::menuBar,
                            tavril::ChangeCause::local);
    }
    // A new store reads the file itself, so nothing remembered by the destroyed root can hide a
    // missing write.
    const QList<tavril::TimeEntry> stored = tavril::JSONEntryStore(entries, *m_clock).entries();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(0).task.id, QStringLiteral("local-1"));
    // The second entry was never stopped by hand; its end comes from the switch to local-3.
    EXPECT_TRUE(stored.at(1).end.has_value());
    EXPECT_EQ(stored.at(2).task.id, QStringLiteral("local-3"));
    EXPECT_TRUE(stored.at(2).isRunning());
}

// Quitting (the root's destruction) takes every window down, with the presenters it owns, before any service
// it reads: the settings window of a first run, the reports, the panel, a notice bubble and one window the
// user has just closed, whose deletion is still pending.
TEST_F(AppEnvironmentTest, QuittingTakesEveryWindowDownBeforeTheServicesItReads) {
    // Windows that were there before this root are left out of the comparison, as they are not the
    // root's to take down.
    const QList<QWindow*> before = QGuiApplication::allWindows();
    auto env = std::make_unique<AppEnvironment>(m_platform);
    m_scheduler->advance(AppEnvironment::firstRunSettingsDelay);
    ASSERT_NE(env->windows().window(WindowManager::Kind::settings), nullptr);
    QQuickView* reports = env->windows().showReports();
    env->bubbles().showToast(QStringLiteral("Aviso"), QStringLiteral("info-circle"), true);
    env->statusActions().showMain(false);
    m_scheduler->runPosted();
    ASSERT_TRUE(env->statusActions().mainPanel().isVisible());
    // Closed just before the root goes, with no turn of the event loop in between, so its deletion
    // is still waiting when the root is destroyed.
    reports->close();

    // A QPointer turns null when its window is destroyed, so the list can be asked later which
    // windows are still alive.
    QList<QPointer<QWindow>> views;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (!before.contains(window)) {
            views.append(window);
        }
    }
    QStringList names;
    for (const QPointer<QWindow>& view : views) {
        names << view->objectName() + QStringLiteral("/") +
                     QString::fromLatin1(view->metaObject()->className());
    }
    ASSERT_GE(views.size(), 5) << "status window, settings, reports, panel and bubble: "
                               << names.join(", ").toStdString();
    QStringList outlived;
    const auto watch = [&](QObject& service, const QString& name) {
        // Runs while the service is being destroyed, and any window alive at that point is noted.
        // The name is captured by value because the argument is a temporary; the two lists outlive
        // the root.
        QObject::connect(&service, &QObject::destroyed, [&outlived, &views, name] {
            for (const QPointer<QWindow>& view : views) {
                if (view) {
                    outlived.append(view->objectName() + QStringLiteral(" outlived ") + name);
                }
            }
        });
    };
    watch(env->settings(), QStringLiteral("the settings"));
    watch(env->accounts(), QStringLiteral("the environments"));
    watch(env->tracker(), QStringLiteral("the tracker"));
    watch(env->repo(), QStringLiteral("the repository"));
    watch(env->sync(), QStringLiteral("the sync service"));
    watch(env->reminders(), QStringLiteral("the reminders"));
    watch(env->hidden(), QStringLiteral("the hidden tasks"));
    watch(env->defaults(), QStringLiteral("the user defaults"));

    // The watchers fire during this call, so the order of destruction is already in outlived when
    // it returns.
    env.reset();
    EXPECT_TRUE(outlived.isEmpty()) << outlived.join(QStringLiteral("; ")).toStdString();
    // Also covers the reports window: its pending deletion must be over without the event loop
    // having run again.
    for (const QPointer<QWindow>& view : views) {
        EXPECT_TRUE(view.isNull()) << view->objectName().toStdString();
    }
}

// The status item shows the running entry the glance at the history's end found, before the rest is read;
// once it is in, every view redraws from the whole history.
TEST_F(AppEnvironmentTest, TheStatusItemShowsTheRunningEntryBeforeTheRestOfTheHistoryIsRead) {
    const QList<tavril::TimeEntry> history = writeLongHistory();
    // Taken before the root is built, so that the root starts from the glance and with the rest
    // still unread.
    const auto ahead = readAheadGlanced();
    AppEnvironment env(m_platform);
    EXPECT_TRUE(env.store().historyPending());
    ASSERT_TRUE(env.tracker().current());
    // The current entry is known although the history is still pending, so it can only come from
    // the glance.
    EXPECT_EQ(env.tracker().current()->id, history.last().id);
    const std::optional<tavril::StatusTitle>& title = env.statusController().presenter().title();
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->text.contains(history.last().task.name)) << title->text.toStdString();

    // Kept for comparison: a higher revision afterwards shows that the tracker took the whole
    // history as a change, even though the current entry stayed the same.
    const qint64 revision = env.tracker().revision();
    ahead->setHistory(tavril::JSONEntryStore::preread(entriesPath()));
    // The read history is handed over through Qt's event queue, so it has not reached the store
    // until this delivers it.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(env.store().historyPending());
    EXPECT_GT(env.tracker().revision(), revision);
    EXPECT_EQ(env.tracker().current()->id, history.last().id);
    // Today's total now counts the whole history's entries of the day.
    double expected = 0;
    const tavril::Calendar calendar = m_platform.calendar();
    const QDateTime dayStart = calendar.startOfDay(m_clock->now());
    for (const tavril::TimeEntry& entry : history) {
        // The running entry has no end and counts up to now, here 1800 seconds.
        const QDateTime end = entry.end.value_or(m_clock->now());
        if (end > dayStart) {
            // An entry that crosses midnight counts from the start of the day on. One from 23:50
            // to 00:15 adds 900 seconds, not its full 1500.
            expected += double(std::max(entry.start, dayStart).msecsTo(end)) / 1000.0;
        }
    }
    EXPECT_DOUBLE_EQ(env.tracker().todayTotal(), expected);
}

// A start, a stop, a quit or a session's end before the history is read: nothing is written until it is,
// and then every old entry is still in the file, with the action.
TEST_F(AppEnvironmentTest, WhatIsDoneBeforeTheHistoryIsReadKeepsEveryOldEntry) {
    enum class Action { start, stop, quit, sessionEnd };
    for (const Action action : {Action::start, Action::stop, Action::quit, Action::sessionEnd}) {
        SCOPED_TRACE(int(action));
        // Written anew for each action, replacing what the previous round left, and dated from the
        // clock as it now stands.
        const QList<tavril::TimeEntry> history = writeLongHistory();
        // The exact bytes, so that even a rewrite with the same entries in another form would be
        // noticed.
        const QByteArray before = [&] {
            QFile file(entriesPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const auto ahead = readAheadGlanced();
        int quits = 0;
        m_platform.quit = [&quits] { ++quits; };
        {
            AppEnvironment env(m_platform);
            ASSERT_TRUE(env.store().historyPending());
            // Puts the action a minute after the moment the history was written for, so a stop or
            // a switch has a time of its own.
            m_clock->advance(60s);
            if (action == Action::start) {
                tavril::TaskRef task;
                task.id = QStringLiteral("local-new");
                task.name = QStringLiteral("Nueva");
                task.source = tavril::TaskSource::local;
                env.tracker().start(task, tavril::EntryOrigin::menuBar, tavril::ChangeCause::local);
            } else if (action == Action::stop) {
                env.tracker().stop(m_clock->now(), tavril::ChangeCause::local);
            }
            QFile file(entriesPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Checked with the action done and the history still unread: writing now would leave
            // just what the glance knew and lose the older entries.
            EXPECT_EQ(file.readAll(), before);
            // Read on another thread; a quit waits for it.
            std::jthread reader(
                [ahead, path = entriesPath()] { ahead->setHistory(tavril::JSONEntryStore::preread(path)); });
            // The reader is declared after the root, so leaving the block joins it first and the
            // root is destroyed with the history already handed over. In the quit case the request
            // may come while the reading is still going on.
            if (action == Action::quit) {
                env.requestQuit();
                // Checked right after the call, with no event loop between, so requestQuit()
                // itself has to wait for the history and finish the quit.
                EXPECT_EQ(quits, 1);
            }
        }
        const QList<tavril::TimeEntry> stored = tavril::JSONEntryStore(entriesPath(), *m_clock).entries();
        // 400 entries for a stop, a quit or a session's end, and 401 after a start.
        ASSERT_EQ(stored.size(), history.size() + (action == Action::start ? 1 : 0));
        // Stops one short of the end: the first 399 must be identical, while the last old entry
        // may have been closed and is checked on its own.
        for (qsizetype i = 0; i + 1 < history.size(); ++i) {
            EXPECT_EQ(stored.at(i), history.at(i));
        }
        const tavril::TimeEntry& last = stored.at(history.size() - 1);
        EXPECT_EQ(last.id, history.last().id);
        // A stop closes the entry that was running, and a start closes it by switching. Quitting
        // or ending the session leaves it running.
        EXPECT_EQ(last.end.has_value(), action == Action::start || action == Action::stop);
        if (action == Action::start) {
            EXPECT_EQ(stored.last().task.id, QStringLiteral("local-new"));
            EXPECT_TRUE(stored.last().isRunning());
        }
    }
}
