#include "AppHome.h"
#include "FakeClickUpServer.h"
#include "FakeStatusNotifierHost.h"
#include "XvfbServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

using tavril::testing::FakeClickUpServer;
using tavril::testing::FakeStatusNotifierHost;
using tavril::testing::XvfbTest;

namespace {

// One stored, closed entry, as the application writes them.
const QByteArray kEntries =
    R"([{"end":"2026-12-15T10:30:00Z","id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","origin":"menuBar",)"
    R"("start":"2026-12-15T10:00:00Z","task":{"id":"local-1","location":{},"name":"Revisar facturas",)"
    R"("source":"local"}}])";

} // namespace

// The real program, launched as a user would: a private X server without a tray, fresh XDG folders, the fake
// ClickUp server through the loopback override, and the test's own D-Bus session.
class LaunchTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no D-Bus session bus (scripts/test.sh runs the tests inside one)";
        }
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), kEntries));

        m_environment = m_home.environment();
        m_environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display()));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("TAVRILON_CLICKUP_API"), m_clickUp.baseUrl().toString());
    }

    void TearDown() override {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
        XvfbTest::TearDown();
    }

    void launch(QProcess& process) {
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(TAVRILON_APP_BINARY), {});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    // The names of the X server's windows, as X11's own tools list them.
    QString windowTree() const {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display()));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        tool.waitForFinished(5000);
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    // How many of the program's own top-level windows are mapped with a real size.
    int tavrilonWindows() const {
        int count = 0;
        for (const QString& line : windowTree().split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("(\"tavrilon\" \"Tavrilon\")")) &&
                !line.contains(QStringLiteral(" 1x1+"))) {
                ++count;
            }
        }
        return count;
    }

    bool waitForWindow(const QString& title) {
        const QString quoted = QLatin1Char('"') + title + QLatin1Char('"');
        return QTest::qWaitFor([&] { return windowTree().contains(quoted); }, 15000);
    }

    tavril::testing::AppHome m_home;
    FakeClickUpServer m_clickUp;
    QProcessEnvironment m_environment;
    QProcess m_app;
};

TEST_F(LaunchTest, StartsWithAStatusWindowOpensSettingsOnFirstRunAndStaysSingle) {
    // A bus of this test's own: the reminder signal is heard from any sender, and one sent by a test running
    // beside this one would bring the bubble up before this test asks for it.
    tavril::testing::PrivateDBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QDBusConnection sender = bus.connect(QStringLiteral("launchTest"));
    const auto stopApp = qScopeGuard([&] {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    });
    launch(m_app);
    ASSERT_FALSE(HasFatalFailure());

    // No tray on a bare X server: the status window stands in, and with nothing connected the settings
    // window follows.
    EXPECT_TRUE(waitForWindow(QStringLiteral("Tavrilon"))) << windowTree().toStdString();
    EXPECT_TRUE(waitForWindow(QStringLiteral("Ajustes de Tavrilon"))) << windowTree().toStdString();

    // The reports were never opened: the chart library, which loads with their charts, is not in the process.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libQt6Charts"));

    // The session signal asks the running program for a reminder at once: a bubble window comes up. A signal
    // is fire-and-forget, so it is sent again until the bubble shows.
    const int before = tavrilonWindows();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            sender.send(QDBusMessage::createSignal(QStringLiteral("/io/tavrilon/Tavrilon"),
                                                   QStringLiteral("io.tavrilon.Tavrilon"),
                                                   QStringLiteral("testReminder")));
            QTest::qWait(300);
            return tavrilonWindows() > before;
        },
        15000))
        << windowTree().toStdString();

    // A second launch hands over to the first and leaves.
    QProcess second;
    launch(second);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(m_app.state(), QProcess::Running);

    // Ended by the system: the stored entries are as they were.
    ::kill(static_cast<pid_t>(m_app.processId()), SIGTERM);
    ASSERT_TRUE(m_app.waitForFinished(10000));
    QFile entries(m_environment.value(QStringLiteral("XDG_DATA_HOME")) +
                  QStringLiteral("/Tavrilon/entries.json"));
    ASSERT_TRUE(entries.open(QIODevice::ReadOnly));
    EXPECT_EQ(entries.readAll(), kEntries);
    // No ClickUp call is made without a connected environment.
    EXPECT_TRUE(m_clickUp.requests().isEmpty());
}

TEST_F(LaunchTest, OnAPanelThatShowsStatusItemsTheItemRegistersInsteadOfTheWindow) {
    // A bus of this test's own: the other launch tests share the session bus and must not see this panel,
    // nor take this program for a running instance of theirs.
    tavril::testing::PrivateDBus bus;
    const QString address = bus.address();
    ASSERT_FALSE(address.isEmpty());
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    const auto stopApp = qScopeGuard([&] {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    });

    FakeStatusNotifierHost panel(address);
    ASSERT_TRUE(panel.appear());
    launch(m_app);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(panel.waitForItem(15000));
    EXPECT_EQ(panel.stringProperty(QStringLiteral("Id")), QStringLiteral("tavrilon"));
    EXPECT_EQ(panel.toolTip().title, QStringLiteral("Tavrilon · Sin contador activo"));
    EXPECT_FALSE(panel.menuLines().isEmpty());
    // The settings window of a first run comes up; the status window does not.
    EXPECT_TRUE(waitForWindow(QStringLiteral("Ajustes de Tavrilon"))) << windowTree().toStdString();
    EXPECT_FALSE(windowTree().contains(QStringLiteral("\"Tavrilon\": (\"tavrilon\"")))
        << windowTree().toStdString();

    // The panel told no place for the item, nothing was clicked: a reminder still comes up, in the top right
    // corner.
    const int before = tavrilonWindows();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            panel.bus().send(QDBusMessage::createSignal(QStringLiteral("/io/tavrilon/Tavrilon"),
                                                        QStringLiteral("io.tavrilon.Tavrilon"),
                                                        QStringLiteral("testReminder")));
            QTest::qWait(300);
            return tavrilonWindows() > before;
        },
        15000))
        << windowTree().toStdString();
    // While it waits, the panel's copy of the menu has no entries to open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.menuLines().isEmpty(); }, 5000));
}
