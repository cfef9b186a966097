#pragma once

#include "AppHome.h"
#include "FakeClickUpServer.h"
#include "FakeStatusNotifierHost.h"
#include "XvfbServer.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace tavril::testing {

// What a desktop session gives the real program launched as a process, all of the test's own: a home (HOME
// and the XDG folders in one temporary folder), a D-Bus session, and the fake ClickUp server behind the
// loopback override. The launches it makes are ended by stopAll() or when it goes; where the test has
// failed by then, what each of them wrote on its error output and no one read is shown.
class AppSession {
public:
    AppSession() = default;
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    AppHome& home() { return m_home; }
    const AppHome& home() const { return m_home; }
    FakeClickUpServer& clickUp() { return m_clickUp; }
    PrivateDBus& bus() { return m_bus; }

    // The environment of a launch in the session of that bus (this session's own when none is named): on
    // that X display with Qt's xcb platform, offscreen where no display is named. Nothing of the session the
    // tests run in reaches the program (its accessibility bus).
    QProcessEnvironment environment(const QByteArray& display = {}, const PrivateDBus* bus = nullptr) const;

    // Starts the program with that environment, as a session starts it (the signals that end a session at
    // their default action until the program takes them). The process is kept until the session stops it;
    // one that did not start is a fatal failure of the test (HasFatalFailure()). A launcher, when given (a
    // program and its arguments, such as a sandbox's), runs the program, which is then its last argument.
    QProcess& launch(const QProcessEnvironment& environment,
                     QProcess::ProcessChannelMode channels = QProcess::SeparateChannels,
                     const QStringList& launcher = {});

    // How a launch still running at the end is ended: killed, or asked to quit first (and killed when it
    // has not within 3 seconds), so that what it does on its way out (a sanitizer's report) is seen.
    enum class Ending { kill, quit };
    // Ends every launch still running (one held with SIGSTOP is let go on first); on a failed test, shows
    // what each wrote on its error output (or on its merged output) and was not read.
    void stopAll(Ending ending = Ending::kill);

private:
    AppHome m_home;
    FakeClickUpServer m_clickUp;
    PrivateDBus m_bus;
    struct Launch {
        std::unique_ptr<QProcess> process;
        // Kept, as the process forgets it once ended.
        qint64 pid = 0;
    };
    std::vector<Launch> m_launches;
};

// The real program on an X server of the test's own (skipped where Xvfb or xdotool are missing), in an
// AppSession: every launch is stopped before the X server.
class AppOnDisplayTest : public XvfbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The environment of a launch on this test's display, in the session of that bus (the test's own when
    // none is named).
    QProcessEnvironment environment(const PrivateDBus* bus = nullptr) const {
        return m_session.environment(display(), bus);
    }

    AppSession m_session;
    AppHome& m_home = m_session.home();
    FakeClickUpServer& m_clickUp = m_session.clickUp();
    PrivateDBus& m_bus = m_session.bus();
};

} // namespace tavril::testing
