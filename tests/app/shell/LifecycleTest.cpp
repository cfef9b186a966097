#include "AppSession.h"
#include "QtPrinters.h"
#include "UnwritableFolder.h"
#include "storage/LeftoverTemporaries.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

#include <csignal>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using tavril::testing::AppHome;
using tavril::testing::AppSession;
using tavril::testing::PrivateDBus;

namespace {

const QString kServiceName = QStringLiteral("io.tavrilon.Tavrilon");
const QString kLockName = QStringLiteral("tavrilon.lock");
const QString kHeldElsewhere = QStringLiteral("Tavrilon ya está abierto en otra sesión de este usuario.");

const QByteArray kLocalTasks = R"([{"id":"local-1","location":{},"name":"Alfa","source":"local"},)"
                               R"({"id":"local-2","location":{},"name":"Beta","source":"local"}])";

// A history of that many closed entries of one task, as the application writes them.
QByteArray history(int count) {
    QByteArray bytes = "[";
    const QDateTime first(QDate(2024, 1, 1), QTime(8, 0), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        const QDateTime start = first.addSecs(qint64(i) * 3600);
        if (i > 0) {
            bytes += ',';
        }
        bytes += R"({"end":")" + start.addSecs(1800).toString(Qt::ISODate).toUtf8() + R"(","id":")" +
                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8() +
                 R"(","origin":"menuBar","start":")" + start.toString(Qt::ISODate).toUtf8() +
                 R"(","task":{"id":"local-1","location":{},"name":"Alfa","source":"local"}})";
    }
    return bytes + ']';
}

// What a folder holds, deep: each path with its kind, size, change times and content.
QMap<QString, QString> snapshot(const QString& folder) {
    QMap<QString, QString> seen;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        QFile file(path);
        const QByteArray content =
            S_ISREG(status.st_mode) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        seen.insert(QDir(folder).relativeFilePath(path), QStringLiteral("%1 %2 %3.%4 %5.%6 %7")
                                                             .arg(status.st_mode)
                                                             .arg(status.st_size)
                                                             .arg(status.st_mtim.tv_sec)
                                                             .arg(status.st_mtim.tv_nsec)
                                                             .arg(status.st_ctim.tv_sec)
                                                             .arg(status.st_ctim.tv_nsec)
                                                             .arg(QString::fromLatin1(content.toBase64())));
    }
    return seen;
}

// The temporaries of interrupted saves in a folder.
QStringList temporariesIn(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
        if (!tavril::temporaryTarget(name).isEmpty()) {
            found << name;
        }
    }
    return found;
}

} // namespace

// The real program, run as a session runs it: its own home, its own session bus (two buses stand for two
// sessions of one user), ended by the signals a session or a terminal sends.
class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no D-Bus session bus (scripts/test.sh runs the tests inside one)";
        }
        ASSERT_TRUE(m_home.isValid());
        ASSERT_FALSE(m_bus.address().isEmpty());
        m_sessionBus = std::make_unique<QDBusConnection>(m_bus.connect(QStringLiteral("lifecycleTest")));
    }

    void TearDown() override { m_session.stopAll(); }

    // Offscreen, in the session of that bus.
    QProcessEnvironment environment(const PrivateDBus& bus) const { return m_session.environment({}, &bus); }

    QProcess& launch(const QProcessEnvironment& environment) { return m_session.launch(environment); }

    // Until the program owns its name on the bus and its event loop answered a reopen request.
    static bool waitUntilRunning(QDBusConnection& bus, QProcess& process) {
        if (!QTest::qWaitFor(
                [&] {
                    return process.state() != QProcess::Running ||
                           bus.interface()->isServiceRegistered(kServiceName).value();
                },
                20000) ||
            process.state() != QProcess::Running) {
            return false;
        }
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(kServiceName, QStringLiteral("/io/tavrilon/Tavrilon"),
                                                    kServiceName, QStringLiteral("Reopen")),
                     QDBus::Block, 20000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    static bool ended(QProcess& process) { return process.waitForFinished(20000); }

    QString dataFolder() const { return m_home.dataFolder(); }
    QString configFolder() const { return m_home.path() + QStringLiteral("/config/Tavrilon"); }

    AppSession m_session;
    AppHome& m_home = m_session.home();
    PrivateDBus& m_bus = m_session.bus();
    std::unique_ptr<QDBusConnection> m_sessionBus;
};

TEST_F(LifecycleTest, EachSignalThatEndsASessionQuitsAsTheMenuDoesWithStatusZero) {
    const QByteArray stored = history(3);
    ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), stored));
    struct Case {
        const char* name;
        int signal;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}, Case{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        QProcess& app = launch(environment(m_bus));
        ASSERT_TRUE(waitUntilRunning(*m_sessionBus, app)) << app.readAllStandardError().toStdString();
        ASSERT_TRUE(QFileInfo::exists(dataFolder() + u'/' + kLockName));

        ::kill(static_cast<pid_t>(app.processId()), c.signal);
        ASSERT_TRUE(ended(app));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        // The quit took its ordinary way down: the folder's lock went with it.
        EXPECT_FALSE(QFileInfo::exists(dataFolder() + u'/' + kLockName));
        EXPECT_TRUE(temporariesIn(dataFolder()).isEmpty());
        QFile entries(dataFolder() + QStringLiteral("/entries.json"));
        ASSERT_TRUE(entries.open(QIODevice::ReadOnly));
        EXPECT_EQ(entries.readAll(), stored);
    }
}

TEST_F(LifecycleTest, TheProgramsOwnLeftoverTemporariesGoAtLaunchAndNothingElse) {
    const QByteArray stored = history(2);
    ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), stored));
    ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json.0k3zq"), QByteArray(1 << 20, '[')));
    ASSERT_TRUE(m_home.writeData(QStringLiteral("local-tasks.json.00a1z"), "[{"));
    ASSERT_TRUE(m_home.writeData(QStringLiteral("notes.txt.abcde"), "de otro programa"));
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.filePath(QStringLiteral("hidden-today.json.zzzzz"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ajeno");
    }
    ASSERT_TRUE(QFile::link(target, dataFolder() + QStringLiteral("/hidden-today.json.zzzzz")));
    ASSERT_TRUE(QDir().mkpath(dataFolder() + QStringLiteral("/tasks-cache.json.11111")));
    ASSERT_TRUE(QDir().mkpath(configFolder()));
    {
        QFile file(configFolder() + QStringLiteral("/defaults.json.9zldr"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"a\":");
    }

    QProcess& app = launch(environment(m_bus));
    ASSERT_TRUE(waitUntilRunning(*m_sessionBus, app)) << app.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(ended(app));

    EXPECT_EQ(temporariesIn(dataFolder()),
              (QStringList{QStringLiteral("hidden-today.json.zzzzz"), QStringLiteral("notes.txt.abcde"),
                           QStringLiteral("tasks-cache.json.11111")}));
    EXPECT_TRUE(QFileInfo(dataFolder() + QStringLiteral("/hidden-today.json.zzzzz")).isSymLink());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "ajeno");
    EXPECT_TRUE(temporariesIn(configFolder()).isEmpty());
    QFile entries(dataFolder() + QStringLiteral("/entries.json"));
    ASSERT_TRUE(entries.open(QIODevice::ReadOnly));
    EXPECT_EQ(entries.readAll(), stored);
}

TEST_F(LifecycleTest, ASecondSessionIsToldTavrilonIsOpenElsewhereAndWritesNothingAndAStaleLockIsTakenOver) {
    ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), history(5)));
    ASSERT_TRUE(m_home.writeData(QStringLiteral("local-tasks.json"), kLocalTasks));
    PrivateDBus otherSession;
    ASSERT_FALSE(otherSession.address().isEmpty());
    QDBusConnection otherBus = otherSession.connect(QStringLiteral("lifecycleOtherSession"));

    QProcess& first = launch(environment(m_bus));
    ASSERT_TRUE(waitUntilRunning(*m_sessionBus, first)) << first.readAllStandardError().toStdString();

    // The first one holds still, so that whatever changes in the folders is the second one's doing.
    ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
    const QMap<QString, QString> dataBefore = snapshot(dataFolder());
    const QMap<QString, QString> configBefore = snapshot(configFolder());
    EXPECT_TRUE(dataBefore.contains(kLockName));

    QProcess& second = launch(environment(otherSession));
    ASSERT_TRUE(ended(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    // Said first as ever, then who holds the folder and where its lock file is.
    const QString told = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(told.contains(kHeldElsewhere)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("el proceso %1 ").arg(first.processId()))) << told.toStdString();
    EXPECT_TRUE(told.contains(dataFolder() + u'/' + kLockName)) << told.toStdString();
    EXPECT_EQ(snapshot(dataFolder()), dataBefore);
    EXPECT_EQ(snapshot(configFolder()), configBefore);
    EXPECT_FALSE(otherBus.interface()->isServiceRegistered(kServiceName).value());
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);

    // In the first one's own session a second launch still only opens its panel.
    QProcess& again = launch(environment(m_bus));
    ASSERT_TRUE(ended(again));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_FALSE(QString::fromLocal8Bit(again.readAllStandardError()).contains(kHeldElsewhere));
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed outright, the first one leaves its lock behind; the next launch, in the other session, takes it
    // over and runs.
    first.kill();
    ASSERT_TRUE(ended(first));
    ASSERT_TRUE(QFileInfo::exists(dataFolder() + u'/' + kLockName));
    QProcess& next = launch(environment(otherSession));
    ASSERT_TRUE(waitUntilRunning(otherBus, next)) << next.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    ASSERT_TRUE(ended(next));
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_FALSE(QString::fromLocal8Bit(next.readAllStandardError()).contains(kHeldElsewhere));
    QDBusConnection::disconnectFromBus(QStringLiteral("lifecycleOtherSession"));
}

namespace {

// How a sandbox or a container runs a program: as PID 1 of a PID namespace of its own, with its own /proc
// (and a user namespace, so that no privilege is needed), killed with it when the launcher goes.
const QStringList kPidNamespace = {
    QStringLiteral("unshare"),     QStringLiteral("--user"), QStringLiteral("--map-current-user"),
    QStringLiteral("--pid"),       QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
    QStringLiteral("--kill-child")};

// Why no PID namespace can be made here; none when one can.
std::optional<QString> whyNoPidNamespace() {
    QProcess probe;
    probe.start(kPidNamespace.first(), kPidNamespace.mid(1) << QStringLiteral("true"));
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        return kPidNamespace.join(u' ') + QStringLiteral(" true: ") +
               (probe.error() == QProcess::FailedToStart
                    ? probe.errorString()
                    : QString::fromLocal8Bit(probe.readAllStandardError()));
    }
    return std::nullopt;
}

// The child a launcher forked (the program it runs), as this namespace sees it.
std::optional<pid_t> childOf(qint64 launcher) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(launcher));
    if (!children.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool isNumber = false;
    const int pid = children.readAll().trimmed().split(' ').value(0).toInt(&isNumber);
    return isNumber ? std::optional<pid_t>(pid) : std::nullopt;
}

} // namespace

// A program killed outright in a sandbox leaves a lock file naming PID 1, which the next launch in a sandbox
// of its own has again: the kernel let the lock go with its holder, so the next launch runs.
TEST_F(LifecycleTest, AHolderKilledInAPidNamespaceOfItsOwnNeverLocksTheNextOneOut) {
    if (const std::optional<QString> why = whyNoPidNamespace()) {
        GTEST_SKIP() << "no PID namespace can be made here, so a program cannot run as PID 1 of its own: "
                     << why->toStdString();
    }
    ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), history(2)));
    QProcess& first = m_session.launch(environment(m_bus), QProcess::SeparateChannels, kPidNamespace);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntilRunning(*m_sessionBus, first)) << first.readAllStandardError().toStdString();
    QFile lock(dataFolder() + u'/' + kLockName);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_TRUE(lock.readAll().startsWith("1\n"));
    lock.close();

    const std::optional<pid_t> program = childOf(first.processId());
    ASSERT_TRUE(program);
    ::kill(*program, SIGKILL);
    ASSERT_TRUE(ended(first));
    ASSERT_TRUE(QFileInfo::exists(dataFolder() + u'/' + kLockName));

    QProcess& next = m_session.launch(environment(m_bus), QProcess::SeparateChannels, kPidNamespace);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntilRunning(*m_sessionBus, next)) << next.readAllStandardError().toStdString();
    EXPECT_FALSE(QString::fromLocal8Bit(next.readAllStandardError()).contains(kHeldElsewhere));
}

namespace {

// Runs xdotool against the display and gives its output, or none when it failed.
std::optional<QString> xdotoolOutput(const QByteArray& display, const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Names of files created in a folder, as inotify tells them; waits up to the deadline for the first one that
// matches.
class CreationWatch {
public:
    explicit CreationWatch(const QString& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) {
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE);
        }
    }
    ~CreationWatch() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool isValid() const { return m_fd >= 0; }

    // Forgets what was created so far.
    void drain() {
        alignas(inotify_event) char buffer[16 * 1024];
        while (::read(m_fd, buffer, sizeof buffer) > 0) {
        }
    }

    std::optional<QString> next(const QRegularExpression& pattern, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        alignas(inotify_event) char buffer[16 * 1024];
        while (!deadline.hasExpired()) {
            pollfd waiting{.fd = m_fd, .events = POLLIN, .revents = 0};
            if (::poll(&waiting, 1, static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))) <= 0) {
                continue;
            }
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            for (char* at = buffer; got > 0 && at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                const QString name = QFile::decodeName(event->name);
                if (pattern.match(name).hasMatch()) {
                    return name;
                }
            }
        }
        return std::nullopt;
    }

private:
    int m_fd;
};

} // namespace

// The real program on a private X server, as a user sees it and drives it with keys.
class LifecycleOnADisplayTest : public tavril::testing::AppOnDisplayTest {
protected:
    void SetUp() override {
        AppOnDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no D-Bus session bus (scripts/test.sh runs the tests inside one)";
        }
        m_sessionBus =
            std::make_unique<QDBusConnection>(m_bus.connect(QStringLiteral("interruptedSaveTest")));
    }

    // The panel's window (360 wide), once it shows.
    std::optional<QString> panelWindow() const {
        const std::optional<QString> found =
            xdotoolOutput(display(), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^Tavrilon$")});
        for (const QString& id : found.value_or(QString()).split(u'\n', Qt::SkipEmptyParts)) {
            const std::optional<QString> geometry = xdotoolOutput(
                display(), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
            if (geometry && geometry->contains(QStringLiteral("WIDTH=360\n"))) {
                return id;
            }
        }
        return std::nullopt;
    }

    QString dataFolder() const { return m_home.dataFolder(); }

    // Opens the panel as a second launch does and types into its search field, which has the keyboard; false
    // when the panel did not come or went before the text was typed.
    bool typeIntoPanel(const QString& text) {
        const QDBusMessage reply = m_sessionBus->call(
            QDBusMessage::createMethodCall(kServiceName, QStringLiteral("/io/tavrilon/Tavrilon"),
                                           kServiceName, QStringLiteral("Reopen")),
            QDBus::Block, 20000);
        std::optional<QString> panel;
        return reply.type() == QDBusMessage::ReplyMessage &&
               QTest::qWaitFor([&] { return (panel = panelWindow()).has_value(); }, 10000) &&
               xdotoolOutput(display(), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *panel}) &&
               xdotoolOutput(display(), {QStringLiteral("type"), text});
    }

    bool settingsShown() const {
        return xdotoolOutput(display(), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), QStringLiteral("^Ajustes de Tavrilon$")})
            .has_value();
    }

    // The visible windows titled so.
    QStringList windowsNamed(const QString& title) const {
        return xdotoolOutput(display(),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')})
            .value_or(QString())
            .split(u'\n', Qt::SkipEmptyParts);
    }

    std::unique_ptr<QDBusConnection> m_sessionBus;
};

TEST_F(LifecycleOnADisplayTest, ASigtermWhileALongHistoryIsSavedLetsTheSaveFinishThenQuitsWithStatusZero) {
    constexpr int kEntries = 20000;
    ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), history(kEntries)));
    ASSERT_TRUE(m_home.writeData(QStringLiteral("local-tasks.json"), kLocalTasks));
    QProcessEnvironment launchEnvironment = environment();
    // Under AddressSanitizer every allocation records its whole stack the slow way (what the leak
    // suppressions need), and encoding the history then takes about 40 s on the GUI thread instead of a
    // fraction of one. Here the program records short stacks and skips the leak check at exit, which the
    // quick signal test above makes; memory errors still end it.
    if (const QString sanitizer = launchEnvironment.value(QStringLiteral("ASAN_OPTIONS"));
        !sanitizer.isEmpty()) {
        launchEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                                 sanitizer + QStringLiteral(":fast_unwind_on_malloc=1:detect_leaks=0"));
    }
    QProcess& app = m_session.launch(launchEnvironment);
    ASSERT_FALSE(HasFatalFailure());
    // A first run opens the settings; once it is up, nothing else comes to take the keyboard from the panel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsShown(); }, 20000));

    CreationWatch created(dataFolder());
    ASSERT_TRUE(created.isValid());
    const QRegularExpression temporary(QStringLiteral("^entries\\.json\\.[0-9a-z]{5}$"));
    const pid_t pid = static_cast<pid_t>(app.processId());
    QString started;
    QString caught;
    // Each try starts a task from the panel, which saves the whole history; the program is held the moment
    // the save's temporary appears. A save that already ended by then is tried again with the other task.
    for (int attempt = 0; attempt < 6 && caught.isEmpty(); ++attempt) {
        const QString task = attempt % 2 == 0 ? QStringLiteral("Alfa") : QStringLiteral("Beta");
        ASSERT_TRUE(typeIntoPanel(task));
        created.drain();
        ASSERT_TRUE(xdotoolOutput(display(), {QStringLiteral("key"), QStringLiteral("Return")}));
        const std::optional<QString> name = created.next(temporary, 15000);
        ASSERT_TRUE(name) << "no save followed the start of " << task.toStdString();
        ::kill(pid, SIGSTOP);
        struct stat status {};
        if (::lstat(QFile::encodeName(dataFolder() + u'/' + *name).constData(), &status) == 0) {
            caught = *name;
            started = task;
            ::kill(pid, SIGTERM);
        }
        ::kill(pid, SIGCONT);
        // The panel closes after a start; the next try opens it again.
        if (caught.isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panelWindow(); }, 10000));
        }
    }
    ASSERT_FALSE(caught.isEmpty()) << "every save ended before the program could be held";

    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().right(6000).toStdString();
    // The save the signal came into was finished: the history is whole, with the started task running, and
    // no temporary is left.
    EXPECT_TRUE(temporariesIn(dataFolder()).isEmpty())
        << temporariesIn(dataFolder()).join(u' ').toStdString();
    QFile file(dataFolder() + QStringLiteral("/entries.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray entries = document.array();
    EXPECT_GE(entries.size(), kEntries);
    bool running = false;
    for (const QJsonValue& entry : entries) {
        if (!entry.toObject().contains(QStringLiteral("end")) &&
            entry[QStringLiteral("task")][QStringLiteral("name")].toString() == started) {
            running = true;
        }
    }
    EXPECT_TRUE(running) << started.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + u'/' + kLockName));
}

TEST_F(LifecycleOnADisplayTest, ASecondSessionWithADisplayIsToldInAWindowAndWritesNothing) {
    ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), history(5)));
    // The first one runs in this session without a display of its own, held still so that whatever changes
    // in the folders is the second one's doing.
    QProcessEnvironment firstEnvironment = environment();
    firstEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    firstEnvironment.remove(QStringLiteral("DISPLAY"));
    QProcess& first = m_session.launch(firstEnvironment);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_sessionBus->interface()->isServiceRegistered(kServiceName).value(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dataFolder() + u'/' + kLockName); }, 20000));
    ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
    const QString configFolder = m_home.path() + QStringLiteral("/config/Tavrilon");
    const QMap<QString, QString> dataBefore = snapshot(dataFolder());
    const QMap<QString, QString> configBefore = snapshot(configFolder);

    // The second one, in another session on this display: a small window says why it does not start, and
    // Return closes it.
    PrivateDBus otherSession;
    ASSERT_FALSE(otherSession.address().isEmpty());
    QProcess& second = m_session.launch(environment(&otherSession));
    ASSERT_FALSE(HasFatalFailure());
    QStringList shown;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(shown = windowsNamed(QStringLiteral("Tavrilon"))).isEmpty(); },
                                20000));
    EXPECT_EQ(second.state(), QProcess::Running);
    ASSERT_TRUE(
        xdotoolOutput(display(), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), shown.first()}));
    ASSERT_TRUE(xdotoolOutput(display(), {QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(second.readAllStandardError()).contains(kHeldElsewhere));
    EXPECT_EQ(snapshot(dataFolder()), dataBefore);
    EXPECT_EQ(snapshot(configFolder), configBefore);
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
}

// A data folder that takes no file at launch leaves the program without the folder's lock; once the folder
// takes files again, the first save that lands there takes the lock first. Until then another session may
// take it: this one's saves are then refused and told, and land once that one has gone.
TEST_F(LifecycleOnADisplayTest, AFolderReadOnlyAtLaunchIsTakenBeforeTheFirstSaveThatLandsNeverBesideAnother) {
    ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), history(3)));
    ASSERT_TRUE(m_home.writeData(QStringLiteral("local-tasks.json"), kLocalTasks));
    const QString lockPath = dataFolder() + u'/' + kLockName;
    auto unwritable = std::make_unique<tavril::testing::UnwritableFolder>(dataFolder());
    if (const std::optional<QString> why = unwritable->make()) {
        GTEST_SKIP() << "the data folder cannot be made read-only here: " << why->toStdString();
    }
    QProcess& app = m_session.launch(environment());
    ASSERT_FALSE(HasFatalFailure());
    QString told;
    const auto hears = [&](const QString& text) {
        return QTest::qWaitFor(
            [&] {
                told += QString::fromLocal8Bit(app.readAllStandardError());
                return told.contains(text);
            },
            20000);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsShown(); }, 20000));
    EXPECT_TRUE(hears(QStringLiteral("Tavrilon: no se pudo crear %1; se sigue sin él.").arg(lockPath)))
        << told.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    // Held still while the folder becomes writable and another session starts, so that no save of its own
    // (the settings window's place, say) takes the folder first.
    ASSERT_EQ(app.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(app.processId()), SIGSTOP);
    unwritable.reset();

    // Another session, started now, takes the folder; a start here is then not written, and said.
    PrivateDBus otherSession;
    ASSERT_FALSE(otherSession.address().isEmpty());
    QDBusConnection otherBus = otherSession.connect(QStringLiteral("lockOtherSession"));
    QProcess& other = m_session.launch(m_session.environment({}, &otherSession));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return otherBus.interface()->isServiceRegistered(kServiceName).value(); }, 20000));
    // It claims its bus name before it takes the folder.
    const bool taken = QTest::qWaitFor([&] { return QFileInfo::exists(lockPath); }, 20000);
    ::kill(static_cast<pid_t>(app.processId()), SIGCONT);
    ASSERT_TRUE(taken);
    const QByteArray stored = [&] {
        QFile file(dataFolder() + QStringLiteral("/entries.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // A refused save of the settings tells the user in a notice, which may take the panel away under the
    // keys: the start is tried again then.
    const QString refused =
        QStringLiteral("Tavrilon: error guardando entries.json: Tavrilon está abierto en otra "
                       "sesión de este usuario (el proceso %1 ")
            .arg(other.processId());
    bool heard = false;
    for (int attempt = 0; attempt < 3 && !heard; ++attempt) {
        heard = typeIntoPanel(QStringLiteral("Alfa")) &&
                xdotoolOutput(display(), {QStringLiteral("key"), QStringLiteral("Return")}) && hears(refused);
    }
    EXPECT_TRUE(heard) << told.toStdString();
    QFile entries(dataFolder() + QStringLiteral("/entries.json"));
    ASSERT_TRUE(entries.open(QIODevice::ReadOnly));
    EXPECT_EQ(entries.readAll(), stored);
    entries.close();

    // Once it has gone, the next save takes the folder and lands. (A pid of 0 would signal this whole process
    // group.)
    ASSERT_EQ(other.state(), QProcess::Running) << told.toStdString();
    ::kill(static_cast<pid_t>(other.processId()), SIGTERM);
    ASSERT_TRUE(other.waitForFinished(20000));
    (void)QTest::qWaitFor([&] { return !panelWindow(); }, 10000);
    QStringList tasks;
    const auto betaRunning = [&] {
        QFile file(dataFolder() + QStringLiteral("/entries.json"));
        tasks.clear();
        if (file.open(QIODevice::ReadOnly)) {
            for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
                tasks << entry[QStringLiteral("task")][QStringLiteral("name")].toString() +
                             (entry.toObject().contains(QStringLiteral("end"))
                                  ? QString()
                                  : QStringLiteral(" (en curso)"));
            }
        }
        return tasks.contains(QStringLiteral("Beta (en curso)"));
    };
    bool saved = false;
    for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
        saved = typeIntoPanel(QStringLiteral("Beta")) &&
                xdotoolOutput(display(), {QStringLiteral("key"), QStringLiteral("Return")}) &&
                QTest::qWaitFor(betaRunning, 10000);
    }
    ASSERT_TRUE(saved) << tasks.join(u',').toStdString() << '\n' << told.toStdString();
    // What was stored stays; the start that could not be written went with the stop (an entry that short is
    // not kept).
    EXPECT_EQ(tasks.first(3), QStringList(3, QStringLiteral("Alfa")));
    EXPECT_EQ(tasks.count(QStringLiteral("Beta (en curso)")), 1);
    EXPECT_FALSE(tasks.contains(QStringLiteral("Alfa (en curso)")));
    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_TRUE(lock.readAll().startsWith(QByteArray::number(app.processId()) + '\n'));

    // And no other session runs beside it any more.
    QProcess& third = m_session.launch(m_session.environment({}, &otherSession));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(third.readAllStandardError()).contains(kHeldElsewhere));
    EXPECT_EQ(app.state(), QProcess::Running);
    QDBusConnection::disconnectFromBus(QStringLiteral("lockOtherSession"));
}
