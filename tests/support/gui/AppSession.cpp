/*
 * Launches the program under test in an environment made for the test and sees to it that no
 * launch outlives it. environment() builds the variables, launch() starts a process and records it
 * in m_launches, and stopAll() ends the recorded ones and empties the list. The fixture adds an X
 * server, whose display goes into that environment, and stops the launches before that server
 * goes.
 */
#include "AppSession.h"

#include <csignal>
#include <iostream>

namespace tavril::testing {

AppSession::~AppSession() {
    // Does nothing for launches that a fixture has already stopped, as stopAll() empties the list.
    stopAll();
}

QProcessEnvironment AppSession::environment(const QByteArray& display, const PrivateDBus* bus) const {
    QProcessEnvironment environment = m_home.environment();
    if (display.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), (bus ? *bus : m_bus).address());
    environment.insert(QStringLiteral("TAVRILON_CLICKUP_API"), m_clickUp.baseUrl().toString());
    // With this variable set, the program would go straight to the bus it names instead of asking
    // its own session for one.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    return environment;
}

QProcess& AppSession::launch(const QProcessEnvironment& environment, QProcess::ProcessChannelMode channels,
                             const QStringList& launcher) {
    // The list holds pointers, so the returned reference stays good when a later launch makes the
    // vector grow. It ends with stopAll().
    QProcess& process = *m_launches.emplace_back(Launch{std::make_unique<QProcess>()}).process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(channels);
    // Whatever the test runner ignores, the program starts as a session starts it.
    process.setChildProcessModifier([] {
        // A signal that is ignored stays ignored across exec, unlike one with a handler. This runs
        // in the child between fork and exec, where only async-signal-safe calls are allowed.
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            std::signal(signal, SIG_DFL);
        }
    });
    if (launcher.isEmpty()) {
        process.start(QStringLiteral(TAVRILON_APP_BINARY), {});
    } else {
        process.start(launcher.first(), launcher.mid(1) << QStringLiteral(TAVRILON_APP_BINARY));
    }
    // A fatal failure, for callers to stop at with HasFatalFailure().
    [&] { ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString(); }();
    // Reached after a failed start too, since the assertion returns only from its lambda. The pid
    // is then 0.
    m_launches.back().pid = process.processId();
    return process;
}

void AppSession::stopAll(Ending ending) {
    const bool failed = ::testing::Test::HasFailure();
    for (const auto& [process, pid] : m_launches) {
        if (process->state() != QProcess::NotRunning) {
            // kill() with pid 0 would signal the test's own process group. A stopped process has
            // to be continued first, or it could not act on the request to quit.
            if (pid > 0) {
                ::kill(static_cast<pid_t>(pid), SIGCONT);
            }
            if (ending == Ending::quit) {
                process->terminate();
                process->waitForFinished(3000);
            }
            // Asked again because the request to quit may have been enough.
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        // Forwarded output has already been shown as it came. With merged channels the error
        // output arrives on the standard output side, so it is read from there.
        if (failed && process->processChannelMode() != QProcess::ForwardedChannels) {
            const QByteArray words = process->processChannelMode() == QProcess::MergedChannels
                                         ? process->readAllStandardOutput()
                                         : process->readAllStandardError();
            if (!words.isEmpty()) {
                std::cerr << "What the program (pid " << pid << ") last wrote:\n"
                          << words.right(6000).toStdString() << '\n';
            }
        }
    }
    // Destroys the QProcess objects, and with them what the references from launch() point to.
    m_launches.clear();
}

void AppOnDisplayTest::SetUp() {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(m_home.isValid());
    ASSERT_FALSE(m_bus.address().isEmpty()) << "no dbus-daemon for a session of the test's own";
}

void AppOnDisplayTest::TearDown() {
    m_session.stopAll();
    XvfbTest::TearDown();
}

} // namespace tavril::testing
