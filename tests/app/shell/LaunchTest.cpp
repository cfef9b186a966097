#include "AppSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

using tavril::testing::AppOnDisplayTest;
using tavril::testing::FakeStatusNotifierHost;

namespace {

// One stored, closed entry, as the application writes them.
const QByteArray kEntries =
    R"([{"end":"2026-12-15T10:30:00Z","id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","origin":"menuBar",)"
    R"("start":"2026-12-15T10:00:00Z","task":{"id":"local-1","location":{},"name":"Revisar facturas",)"
    R"("source":"local"}}])";

} // namespace

// The real program, launched as a user would: a private X server without a tray, fresh XDG folders, the fake
// ClickUp server through the loopback override, and the test's own D-Bus session.
class LaunchTest : public AppOnDisplayTest {
protected:
    void SetUp() override {
        AppOnDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no D-Bus session bus (scripts/test.sh runs the tests inside one)";
        }
        ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), kEntries));
    }

    QProcess& launch() { return m_session.launch(environment(), QProcess::MergedChannels); }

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

    // Sends the session signal that asks the running program for a reminder at once, again and again (a
    // signal is fire-and-forget) until one more of its windows is up.
    bool reminderComesUp(QDBusConnection& bus) const {
        const int before = tavrilonWindows();
        return QTest::qWaitFor(
            [&] {
                bus.send(QDBusMessage::createSignal(QStringLiteral("/io/tavrilon/Tavrilon"),
                                                    QStringLiteral("io.tavrilon.Tavrilon"),
                                                    QStringLiteral("testReminder")));
                QTest::qWait(300);
                return tavrilonWindows() > before;
            },
            15000);
    }

    bool waitForWindow(const QString& title) {
        const QString quoted = QLatin1Char('"') + title + QLatin1Char('"');
        return QTest::qWaitFor([&] { return windowTree().contains(quoted); }, 15000);
    }
};

TEST_F(LaunchTest, StartsWithAStatusWindowOpensSettingsOnFirstRunAndStaysSingle) {
    // The session's bus is the test's own: the reminder signal is heard from any sender, and one sent by a
    // test running beside this one would bring the bubble up before this test asks for it.
    QDBusConnection sender = m_bus.connect(QStringLiteral("launchTest"));
    QProcess& app = launch();
    ASSERT_FALSE(HasFatalFailure());

    // No tray on a bare X server: the status window stands in, and with nothing connected the settings
    // window follows.
    EXPECT_TRUE(waitForWindow(QStringLiteral("Tavrilon"))) << windowTree().toStdString();
    EXPECT_TRUE(waitForWindow(QStringLiteral("Ajustes de Tavrilon"))) << windowTree().toStdString();

    // The reports were never opened: the chart library, which loads with their charts, is not in the process.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libQt6Charts"));

    // The session signal asks the running program for a reminder at once: a bubble window comes up.
    EXPECT_TRUE(reminderComesUp(sender)) << windowTree().toStdString();

    // A second launch hands over to the first and leaves.
    QProcess& second = launch();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);

    // Ended by the system: the stored entries are as they were.
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    QFile entries(m_home.dataFolder() + QStringLiteral("/entries.json"));
    ASSERT_TRUE(entries.open(QIODevice::ReadOnly));
    EXPECT_EQ(entries.readAll(), kEntries);
    // No ClickUp call is made without a connected environment.
    EXPECT_TRUE(m_clickUp.requests().isEmpty());
}

TEST_F(LaunchTest, OnAPanelThatShowsStatusItemsTheItemRegistersInsteadOfTheWindow) {
    // The session's bus is the test's own: the other launch tests share the runner's session bus and must not
    // see this panel, nor take this program for a running instance of theirs.
    FakeStatusNotifierHost panel(m_bus.address());
    ASSERT_TRUE(panel.appear());
    launch();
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
    EXPECT_TRUE(reminderComesUp(panel.bus())) << windowTree().toStdString();
    // While it waits, the panel's copy of the menu has no entries to open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.menuLines().isEmpty(); }, 5000));
}
