#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>

#include <gtest/gtest.h>

namespace tavril::testing {

// A private X server for one test: Xvfb on a display number it picks itself (-displayfd), started and ready
// when the constructor returns, stopped by the destructor. Tests talk to it through display() — with their
// own connections (xcb_connect, XOpenDisplay) or with xdotool() — never through the Qt platform, which stays
// offscreen.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const;
    // Why the server did not start (with what Xvfb wrote to its error output).
    QString errorString() const { return m_error; }
    // The display's name, ":N"; empty when the server did not start.
    QByteArray display() const { return m_display; }

    // Runs xdotool with these arguments against this server; true when it exited with 0.
    bool xdotool(const QStringList& arguments) const;

    // The programs this needs (Xvfb, xdotool) that are not installed, comma-separated; empty when all are.
    static QString missingTools();

private:
    QProcess m_process;
    QTemporaryFile m_log;
    QByteArray m_display;
    QString m_error;
};

// A test fixture with its own X server: skips the test when Xvfb or xdotool are missing, fails it when the
// server does not start.
class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    XvfbServer& server() { return *m_server; }
    QByteArray display() const { return m_server->display(); }
    bool xdotool(const QStringList& arguments) const { return m_server->xdotool(arguments); }

private:
    std::unique_ptr<XvfbServer> m_server;
};

} // namespace tavril::testing
