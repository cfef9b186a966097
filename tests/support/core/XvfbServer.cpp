/*
 * Runs a private Xvfb process for a test and wraps it in a gtest fixture. The constructor blocks
 * through a fixed sequence: it makes a pipe, starts Xvfb with the pipe's write end, waits for the
 * display number and then fills m_display. If a step fails it fills m_error instead and leaves
 * m_display empty, which is how isRunning() and the fixture tell that there is no server. The
 * fixture checks for the needed programs first, so that a machine without them skips the test
 * rather than failing it.
 */
#include "XvfbServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tavril::testing {
namespace {

constexpr int StartTimeoutMs = 15000;

// Reads what Xvfb writes to the -displayfd pipe: the display number and a newline once it accepts
// connections; end of file when it died first.
QByteArray readDisplayNumber(int fd, QString& error) {
    QByteArray text;
    // One deadline covers the whole loop, so neither an interrupted call nor a number that arrives
    // in pieces starts the wait afresh.
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!text.contains('\n')) {
        pollfd wait{fd, POLLIN, 0};
        // poll() takes a negative timeout as "wait for ever", hence the clamp at 0.
        const int ready = ::poll(&wait, 1, static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            error = QStringLiteral("Xvfb did not report a display within %1 ms").arg(StartTimeoutMs);
            return {};
        }
        char buffer[64];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A count of 0 is end of file, which comes only once no process holds the write end any
        // more. The constructor therefore closes its own copy before it calls this.
        if (count <= 0) {
            error = QStringLiteral("Xvfb exited before reporting a display");
            return {};
        }
        text.append(buffer, count);
    }
    return text.left(text.indexOf('\n')).trimmed();
}

} // namespace

XvfbServer::XvfbServer()
    : m_log(QDir::tempPath() + QStringLiteral("/tavrilon-xvfb-XXXXXX.log")) {
    int pipeFds[2];
    // Both ends are created close-on-exec; clearing the flag on the write end below is what lets
    // Xvfb inherit it under the same number, the one passed after -displayfd.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("pipe2 failed");
        return;
    }
    const int readFd = pipeFds[0];
    const int writeFd = pipeFds[1];
    // Only the write end goes to Xvfb.
    ::fcntl(writeFd, F_SETFD, 0);

    // Opening creates the file and settles its name: before that, fileName() has no real path to
    // give to the process.
    m_log.open();
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // A file rather than a pipe: Xvfb's keymap compiler warnings would fill a pipe nobody reads.
    m_process.setStandardErrorFile(m_log.fileName());
    m_process.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QString::number(writeFd), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("800x600x24")});
    // By the time this returns, a started Xvfb holds its own copy of the write end. Ours is closed
    // right after, started or not, or a dead Xvfb would show up only as a timeout.
    const bool started = m_process.waitForStarted(StartTimeoutMs);
    ::close(writeFd);
    if (!started) {
        ::close(readFd);
        m_error = QStringLiteral("Xvfb could not be started: %1").arg(m_process.errorString());
        return;
    }
    const QByteArray number = readDisplayNumber(readFd, m_error);
    ::close(readFd);
    bool numeric = false;
    number.toInt(&numeric);
    // An empty result means that readDisplayNumber() has already set m_error; text that is no
    // number arrives with m_error still empty and gets its message here.
    if (!numeric) {
        if (m_error.isEmpty()) {
            m_error =
                QStringLiteral("Xvfb reported no display number: %1").arg(QString::fromLocal8Bit(number));
        }
        // m_log is still open at its start, so this reads what Xvfb has written to the same file
        // through its own handle.
        m_error += QStringLiteral("\n") + QString::fromLocal8Bit(m_log.readAll());
        m_process.kill();
        m_process.waitForFinished(5000);
        return;
    }
    // A reported 99 becomes ":99", the form that DISPLAY takes.
    m_display = ':' + number;
}

XvfbServer::~XvfbServer() {
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool XvfbServer::isRunning() const {
    // m_display stays set if the server dies later, so the process state has to be asked as well.
    return !m_display.isEmpty() && m_process.state() == QProcess::Running;
}

bool XvfbServer::xdotool(const QStringList& arguments) const {
    if (!isRunning()) {
        return false;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(m_display));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("xdotool"), arguments);
    // waitForFinished() is also false when xdotool could not start. The exit code means something
    // only after a normal exit, so that is checked first.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString XvfbServer::missingTools() {
    QStringList missing;
    for (const QString& tool : {QStringLiteral("Xvfb"), QStringLiteral("xdotool")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            missing << tool;
        }
    }
    return missing.join(QStringLiteral(", "));
}

void XvfbTest::SetUp() {
    // The skip returns from here with m_server still null, so a derived SetUp() has to check
    // IsSkipped() before it uses the server.
    if (const QString missing = XvfbServer::missingTools(); !missing.isEmpty()) {
        GTEST_SKIP() << "Needs an X server for tests; not installed: " << missing.toStdString();
    }
    m_server = std::make_unique<XvfbServer>();
    ASSERT_TRUE(m_server->isRunning()) << m_server->errorString().toStdString();
}

void XvfbTest::TearDown() {
    m_server.reset();
}

} // namespace tavril::testing
