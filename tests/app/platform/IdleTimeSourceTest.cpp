/*
 * Checks idle times read from an X server, from a D-Bus service and through a chooser that works
 * down a list of sources. A reading is an optional number of seconds: empty means the source
 * cannot tell, and secondsSinceLastInput() then gives 0.0. The X tests send real input to the
 * fixture's display, the D-Bus tests call a fake service that lives on a second thread, and the
 * chooser tests mostly steer in-memory fakes. The fake service is a Q_OBJECT declared in a .cpp,
 * so the .moc include at the end has to stay.
 */
#include "FakeIdleTimeSource.h"
#include "XvfbServer.h"
#include "platform/DBusIdleTimeSource.h"
#include "platform/SessionIdleTimeSource.h"
#include "platform/X11IdleTimeSource.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

using tavril::DBusIdleTimeSource;
using tavril::FakeIdleTimeSource;
using tavril::FirstWorkingIdleTimeSource;
using tavril::IdleTimeSource;
using tavril::X11IdleTimeSource;
using tavril::testing::XvfbTest;

namespace {

// Upper limit for one readUntil() call. The tests wait for 0.3 s of growth, so this leaves ample
// room on a slow machine.
constexpr int WaitMs = 2000;

// Waits (bounded) until the source's reading satisfies the condition, and gives the last reading.
template <typename Condition>
std::optional<double> readUntil(IdleTimeSource& source, Condition condition) {
    // Overwritten at every poll, so after a timeout it holds the last reading, which may be empty
    // or fail the condition. Callers have to check both.
    std::optional<double> seconds;
    // The caller judges the last reading, with its value in the failure message.
    [[maybe_unused]] const bool met = QTest::qWaitFor(
        [&] {
            seconds = source.read();
            return seconds && condition(*seconds);
        },
        WaitMs);
    return seconds;
}

using X11IdleTest = XvfbTest;

TEST_F(X11IdleTest, GrowsWhileNothingHappensAndInputStartsItAgain) {
    X11IdleTimeSource source(display());
    // Each kind of input, in turn, must bring the counter back near zero.
    const QList<QStringList> inputs{
        {QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("30")},
        {QStringLiteral("key"), QStringLiteral("shift")},
        {QStringLiteral("click"), QStringLiteral("1")},
    };
    for (const QStringList& input : inputs) {
        SCOPED_TRACE(input.join(' ').toStdString());
        // The counter is not at zero here: it has run since the previous input, so growth is
        // measured from this reading.
        const std::optional<double> start = source.read();
        ASSERT_TRUE(start.has_value());
        const std::optional<double> grown = readUntil(source, [&](double s) { return s >= *start + 0.3; });
        ASSERT_TRUE(grown && *grown >= *start + 0.3) << "idle time did not grow";

        // With a reset the reading is at most the time since the input began (a few ms of rounding aside);
        // without one it would be the grown value more than that, however slow the machine is.
        QElapsedTimer sinceInput;
        // Started before the input is sent and read after the source, so the bound can only err on
        // the generous side. If xdotool and the read take 20 ms, the bound is 0.07 s, while a
        // counter that was not reset would show over 0.3 s.
        sinceInput.start();
        ASSERT_TRUE(xdotool(input));
        const std::optional<double> after = source.read();
        const double bound = static_cast<double>(sinceInput.elapsed()) / 1000.0 + 0.05;
        ASSERT_TRUE(after.has_value());
        EXPECT_LE(*after, bound);
    }
}

TEST_F(X11IdleTest, TheSessionSourceUsesTheXServerOutsideWayland) {
    QProcessEnvironment x11Session;
    x11Session.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display()));
    QProcessEnvironment waylandSession = x11Session;
    // A copy that still has DISPLAY, so WAYLAND_DISPLAY is the only difference between the two
    // sessions.
    waylandSession.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    // A bus without the desktop's services, so only the X server can answer.
    const QDBusConnection noBus(QStringLiteral("tavrilon-no-bus"));

    const auto onX11 = tavril::makeSessionIdleTimeSource(x11Session, noBus);
    // Waiting for 0.3 s tells a real, growing counter from a constant zero.
    const std::optional<double> grown = readUntil(*onX11, [](double s) { return s >= 0.3; });
    ASSERT_TRUE(grown.has_value());
    EXPECT_GE(*grown, 0.3);

    // XWayland only sees input to X11 windows: under Wayland its counter is not asked.
    const auto onWayland = tavril::makeSessionIdleTimeSource(waylandSession, noBus);
    EXPECT_FALSE(onWayland->read().has_value());
    EXPECT_EQ(onWayland->secondsSinceLastInput(), 0.0);
}

// A stand-in for a desktop's idle service: answers a fixed count, or an error.
class FakeIdleService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavrilon.test.Idle")

public:
    // Atomic because the tests set these from the main thread while the slots read them on the
    // service's thread.
    std::atomic<qulonglong> answer{0};
    std::atomic<bool> fail{false};

public slots:
    qulonglong GetIdle() {
        if (fail) {
            // Once an error reply is sent, Qt ignores the slot's return value, so the caller gets
            // only the error.
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("not here"));
        }
        return answer;
    }
    // Travels as a 32-bit unsigned D-Bus value, where GetIdle sends a 64-bit one; the source has
    // to accept both.
    uint GetIdle32() { return static_cast<uint>(answer.load()); }
    // Digits in a string: the reply must be turned down for its type, even though the text would
    // parse as a number.
    QString GetText() { return QStringLiteral("12"); }
};

// Serves a FakeIdleService on the session bus from a thread of its own, as another process would, so the
// source's blocking call gets its answer.
class DBusIdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GoogleTest still runs TearDown() after a skip, which is why that checks whether the
        // thread was started.
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "No D-Bus session bus (run the tests through scripts/test.sh)";
        }
        // The process id keeps test processes that share one session bus from claiming the same
        // name.
        m_service = QStringLiteral("org.tavrilon.test.Idle.p%1").arg(QCoreApplication::applicationPid());
        m_thread.start();
        m_fake = new FakeIdleService;
        m_fake->moveToThread(&m_thread);
        bool ok = false;
        // Blocks until the service is registered, so no test can call it too early and the
        // captured reference to ok stays valid. The thread must already be running, or this would
        // wait forever.
        QMetaObject::invokeMethod(
            m_fake,
            [this, &ok] {
                // A connection separate from sessionBus(), opened on the service's thread.
                // TearDown() closes it by the same name.
                auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake"));
                ok = bus.registerService(m_service) &&
                     bus.registerObject(QStringLiteral("/idle"), m_fake, QDBusConnection::ExportAllSlots);
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(ok);
    }
    void TearDown() override {
        if (!m_thread.isRunning()) {
            return;
        }
        // Runs before quit() because the queued call needs the thread's event loop, and the fake
        // is deleted on the thread it belongs to.
        QMetaObject::invokeMethod(
            m_fake,
            [this] {
                QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
                delete m_fake;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        // Destroying a QThread that is still running aborts the program, so the fixture waits for
        // it to end.
        m_thread.wait();
    }

    DBusIdleTimeSource source(const QString& method, double secondsPerUnit = 0.001) const {
        return DBusIdleTimeSource({m_service, QStringLiteral("/idle"),
                                   QStringLiteral("org.tavrilon.test.Idle"), method, secondsPerUnit});
    }

    QThread m_thread;
    FakeIdleService* m_fake = nullptr;
    QString m_service;
};

TEST_F(DBusIdleTest, ReadsTheServiceAnswerInItsUnit) {
    // One count, two units: 1500 × 0.001 gives 1.5 s, and 1500 × 1.0 gives 1500 s.
    m_fake->answer = 1500;
    EXPECT_EQ(source(QStringLiteral("GetIdle")).read(), std::optional<double>(1.5));
    EXPECT_EQ(source(QStringLiteral("GetIdle32")).read(), std::optional<double>(1.5));
    EXPECT_EQ(source(QStringLiteral("GetIdle"), 1.0).read(), std::optional<double>(1500.0));
}

TEST_F(DBusIdleTest, AnythingButAnUnsignedAnswerCannotTell) {
    m_fake->answer = 1500;
    // The bus is reachable but nobody owns this name, unlike the next two cases, where the service
    // is there and the method or the type of its answer is wrong.
    DBusIdleTimeSource absent({m_service + QStringLiteral(".absent"), QStringLiteral("/idle"),
                               QStringLiteral("org.tavrilon.test.Idle"), QStringLiteral("GetIdle"), 0.001});
    EXPECT_FALSE(absent.read().has_value());
    EXPECT_FALSE(source(QStringLiteral("NoSuchMethod")).read().has_value());
    EXPECT_FALSE(source(QStringLiteral("GetText")).read().has_value());
    // GetIdle otherwise answers 1500, so the empty reading can only come from the error reply.
    m_fake->fail = true;
    EXPECT_FALSE(source(QStringLiteral("GetIdle")).read().has_value());
}

TEST(DesktopIdleServicesTest, AskTheKnownInterfacesInMilliseconds) {
    // These strings must match the desktop services letter for letter; a typo would show at run
    // time only as a source that cannot tell.
    const auto mutter = DBusIdleTimeSource::mutterIdleMonitor();
    EXPECT_EQ(mutter.service, "org.gnome.Mutter.IdleMonitor");
    EXPECT_EQ(mutter.path, "/org/gnome/Mutter/IdleMonitor/Core");
    EXPECT_EQ(mutter.interface, "org.gnome.Mutter.IdleMonitor");
    EXPECT_EQ(mutter.method, "GetIdletime");
    EXPECT_EQ(mutter.secondsPerUnit, 0.001);
    const auto freedesktop = DBusIdleTimeSource::freedesktopScreenSaver();
    EXPECT_EQ(freedesktop.service, "org.freedesktop.ScreenSaver");
    EXPECT_EQ(freedesktop.path, "/org/freedesktop/ScreenSaver");
    EXPECT_EQ(freedesktop.interface, "org.freedesktop.ScreenSaver");
    EXPECT_EQ(freedesktop.method, "GetSessionIdleTime");
    EXPECT_EQ(freedesktop.secondsPerUnit, 0.001);
}

TEST(FirstWorkingIdleTimeSourceTest, GoesByTheFirstSourceThatCanTellAndKeepsToIt) {
    // The chooser takes ownership below. The raw pointers are kept to change the fakes afterwards
    // and are valid only while it lives.
    auto* first = new FakeIdleTimeSource(std::nullopt);
    auto* second = new FakeIdleTimeSource(5.0);
    auto* third = new FakeIdleTimeSource(7.0);
    std::vector<std::unique_ptr<IdleTimeSource>> sources;
    sources.emplace_back(first);
    sources.emplace_back(second);
    sources.emplace_back(third);
    FirstWorkingIdleTimeSource chooser(std::move(sources));

    EXPECT_EQ(chooser.read(), std::optional<double>(5.0));
    EXPECT_EQ(chooser.chosenIndex(), std::optional<std::size_t>(1));
    // The search stops at the first answer, so the third source is not even asked.
    EXPECT_EQ(third->reads, 0);

    // The chosen one is asked first from then on.
    first->seconds = 3.0;
    // The first source could now answer 3.0, but the chooser stays with the second.
    EXPECT_EQ(chooser.read(), std::optional<double>(5.0));

    // When it can no longer tell, the list is tried again from the top.
    second->seconds.reset();
    // 3.0 rather than 7.0 shows that the search restarts at index 0 instead of going on to the
    // third source.
    EXPECT_EQ(chooser.read(), std::optional<double>(3.0));
    EXPECT_EQ(chooser.chosenIndex(), std::optional<std::size_t>(0));

    first->seconds.reset();
    // The first two are both empty now, so the search reaches the end of the list.
    EXPECT_EQ(chooser.read(), std::optional<double>(7.0));
}

TEST(FirstWorkingIdleTimeSourceTest, NothingReachableMeansZeroSeconds) {
    std::vector<std::unique_ptr<IdleTimeSource>> sources;
    sources.push_back(std::make_unique<X11IdleTimeSource>(QByteArrayLiteral(":65000")));
    sources.push_back(std::make_unique<DBusIdleTimeSource>(DBusIdleTimeSource::Endpoint{
        QStringLiteral("org.tavrilon.test.NobodyHere"), QStringLiteral("/idle"),
        QStringLiteral("org.tavrilon.test.Idle"), QStringLiteral("GetIdle"), 0.001}));
    sources.push_back(std::make_unique<FakeIdleTimeSource>(std::nullopt));
    FirstWorkingIdleTimeSource chooser(std::move(sources));

    EXPECT_FALSE(chooser.read().has_value());
    EXPECT_FALSE(chooser.chosenIndex().has_value());
    EXPECT_EQ(chooser.secondsSinceLastInput(), 0.0);

    // An empty list behaves like one where no source can tell.
    FirstWorkingIdleTimeSource empty({});
    EXPECT_EQ(empty.secondsSinceLastInput(), 0.0);
}

} // namespace

#include "IdleTimeSourceTest.moc"
