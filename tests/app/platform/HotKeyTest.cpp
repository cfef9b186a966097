/*
 * Drives HotKey against an Xvfb server with keys sent by xdotool and counts the pressed signals
 * that arrive. makeToggle builds the usual shortcut with a counter attached, and OtherClient is a
 * second X connection that takes keys first or proves that they were let go. Tests wait in the Qt
 * event loop: up to WaitMs for an expected call, then QuietMs more to catch one too many. The last
 * test needs no server and hands made-up focus events to isRootGrabFocusChange.
 */
#include "platform/HotKey.h"
#include "XvfbServer.h"

#include <QTest>
#include <QThread>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

using tavril::HotKey;
using tavril::testing::XvfbTest;

namespace {

// An upper limit for what should happen: qWaitFor returns as soon as its condition holds, so the
// full time is spent only when a test is about to fail.
constexpr int WaitMs = 2000;
// How long to keep the event loop turning before concluding that no (further) call comes.
constexpr int QuietMs = 300;
// The key next to T (U), for a second shortcut.
constexpr quint8 UKeyCode = 30;

// Another X client on the same server, for holding keys before the application asks for them.
class OtherClient {
public:
    // xcb_connect returns a connection object even when it fails, so the error is asked for later,
    // in grab, and the destructor can disconnect in either case.
    explicit OtherClient(const QByteArray& display)
        : m_connection(xcb_connect(display.constData(), nullptr)) {}
    ~OtherClient() { xcb_disconnect(m_connection); }

    // Grabs the key on the first screen's root window, so it is caught whichever window has the
    // focus. The checked request waits for the server's answer: on return the grab is either in
    // force or refused, as it is when another client holds the same key and modifiers.
    bool grab(quint8 keyCode, quint16 modifiers) {
        if (xcb_connection_has_error(m_connection)) {
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_generic_error_t* error =
            xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 1, root, modifiers, keyCode,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        // The error is null on success, which free accepts, so both outcomes take the same path.
        std::free(error);
        return error == nullptr;
    }

    // Whether a press of this key reached this client within the time given.
    bool receivesPress(quint8 keyCode) {
        // Polling inside qWaitFor keeps the Qt event loop turning, so the application's own
        // connection is served meanwhile. Events read before the match are dropped; those after it
        // stay queued for a later call.
        return QTest::qWaitFor(
            [&] {
                while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                    // The high bit marks an event sent by another client; masking it leaves the
                    // bare type, so 0x82 becomes 2, the key press.
                    const bool press = (event->response_type & ~0x80) == XCB_KEY_PRESS &&
                                       reinterpret_cast<xcb_key_press_event_t*>(event)->detail == keyCode;
                    // The comparison above reads the event, so it has to be finished before the
                    // event is freed, and the free has to come before the return.
                    std::free(event);
                    if (press) {
                        return true;
                    }
                }
                return false;
            },
            WaitMs);
    }

private:
    // Owned by this object; closing it also makes the server release the grabs taken through it.
    xcb_connection_t* m_connection;
};

// Sets an environment variable for the object's lifetime and then restores its earlier value or
// its absence, even when an ASSERT leaves the test early.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name)) {
        // The initializers have read the old state by now; setting the variable before them would
        // make the destructor restore the new value.
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name has to outlive the object, as a string literal does.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

class HotKeyTest : public XvfbTest {
protected:
    // The counter is captured by reference and has to outlive the key. The tests declare it first,
    // so it is destroyed last.
    std::unique_ptr<HotKey> makeToggle(int& calls) {
        auto key = std::make_unique<HotKey>(display(), HotKey::TKeyCode, HotKey::TogglePanelModifiers,
                                            HotKey::TogglePanelId);
        QObject::connect(key.get(), &HotKey::pressed, [&calls] { ++calls; });
        return key;
    }
    bool pressToggle() { return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+t")}); }
};

} // namespace

TEST_F(HotKeyTest, OnePressRunsTheHandlerOnceOnTheMainThreadAfterTheEventIsRead) {
    int calls = 0;
    QThread* thread = nullptr;
    HotKey key(display(), HotKey::TKeyCode, HotKey::TogglePanelModifiers, HotKey::TogglePanelId);
    QObject::connect(&key, &HotKey::pressed, [&] {
        ++calls;
        thread = QThread::currentThread();
    });
    // Asserted before any press: without the grab the wait below would merely time out and hide
    // the cause.
    ASSERT_TRUE(key.isRegistered());

    ASSERT_TRUE(pressToggle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, WaitMs));
    // Keeps the loop turning after the first call, so that a second call from the same press would
    // be counted before the exact check.
    QTest::qWait(QuietMs);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread, QThread::currentThread());

    // A second press shows that the first did not use up the shortcut.
    ASSERT_TRUE(pressToggle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 1; }, WaitMs));
    QTest::qWait(QuietMs);
    EXPECT_EQ(calls, 2);
}

// Lock keys change the modifier state X11 reports; the shortcut must not care.
class HotKeyLockTest : public HotKeyTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

// The locks go on after the shortcut is registered, so its grabs must already cover those states.
// X matches a grab on the exact modifiers, and with Num Lock on Ctrl+Alt+T is a different
// combination from the plain one.
TEST_P(HotKeyLockTest, WorksWhateverLockKeysAreOn) {
    int calls = 0;
    const auto key = makeToggle(calls);
    ASSERT_TRUE(key->isRegistered());
    for (const std::string& lock : GetParam()) {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromStdString(lock)}));
    }

    ASSERT_TRUE(pressToggle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, WaitMs));
    QTest::qWait(QuietMs);
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Locks, HotKeyLockTest,
                         ::testing::Values(std::vector<std::string>{"Num_Lock"},
                                           std::vector<std::string>{"Caps_Lock"},
                                           std::vector<std::string>{"Num_Lock", "Caps_Lock"}),
                         [](const auto& info) {
                             // Builds the test's name without the underscore: "Num_Lock" is cut to
                             // "Num" and becomes "NumLock", and the pair gives
                             // "NumLockAndCapsLock".
                             std::string name;
                             for (const std::string& lock : info.param) {
                                 name +=
                                     (name.empty() ? "" : "And") + lock.substr(0, lock.find('_')) + "Lock";
                             }
                             return name;
                         });

TEST_F(HotKeyTest, HoldingTheKeysDownIsOnePress) {
    int calls = 0;
    const auto key = makeToggle(calls);
    ASSERT_TRUE(key->isRegistered());

    // Long enough for the server's key repeat (660 ms delay, then every 40 ms) to send a few repeats.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+t"), QStringLiteral("sleep"),
                         QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("ctrl+alt+t")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, WaitMs));
    // A hold of 1000 ms leaves 340 ms after the first delay, about eight repeats at 40 ms, and
    // none of them may raise the count.
    QTest::qWait(QuietMs);
    EXPECT_EQ(calls, 1);
}

TEST_F(HotKeyTest, KeysHeldByAnotherProgramLeaveTheShortcutSilentlyUnregistered) {
    OtherClient other(display());
    // The other client has to ask first: X refuses a combination that is already held, so in the
    // reverse order this grab would be the one to fail.
    ASSERT_TRUE(other.grab(HotKey::TKeyCode, HotKey::TogglePanelModifiers));
    int calls = 0;

    const auto key = makeToggle(calls);
    EXPECT_FALSE(key->isRegistered());

    ASSERT_TRUE(pressToggle());
    EXPECT_TRUE(other.receivesPress(HotKey::TKeyCode));
    // The variants with NumLock were let go too: no half-working shortcut.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    // With Num Lock on, the press no longer matches the other client's grab, so a NumLock variant
    // still held by the shortcut would show up as a call.
    ASSERT_TRUE(pressToggle());
    QTest::qWait(QuietMs);
    EXPECT_EQ(calls, 0);
}

TEST_F(HotKeyTest, WithoutAnXServerOrOffscreenNothingIsGrabbedAndNothingRuns) {
    int calls = 0;
    const auto count = [&calls] { ++calls; };
    {
        // Two ways of having no display: a well-formed name with no server behind it, and a text
        // that is no display name. Both must leave a usable but unregistered object.
        HotKey noServer(QByteArrayLiteral(":65000"), HotKey::TKeyCode, HotKey::TogglePanelModifiers, 1);
        QObject::connect(&noServer, &HotKey::pressed, count);
        EXPECT_FALSE(noServer.isRegistered());
        HotKey badName(QByteArrayLiteral("not a display"), HotKey::TKeyCode, HotKey::TogglePanelModifiers, 2);
        QObject::connect(&badName, &HotKey::pressed, count);
        EXPECT_FALSE(badName.isRegistered());
    }
    // The test application runs offscreen: even with a live server in DISPLAY, the application's own
    // display is none, so the shortcut is not grabbed there.
    const ScopedEnv env("DISPLAY", display());
    HotKey offscreen(HotKey::TKeyCode, HotKey::TogglePanelModifiers, HotKey::TogglePanelId);
    QObject::connect(&offscreen, &HotKey::pressed, count);
    EXPECT_FALSE(offscreen.isRegistered());
    // The press goes to the live server, so a grab taken through DISPLAY by mistake would be
    // counted.
    ASSERT_TRUE(pressToggle());
    QTest::qWait(QuietMs);
    EXPECT_EQ(calls, 0);
}

TEST_F(HotKeyTest, EachShortcutRunsItsOwnClosureAndReleasingOneLetsItsKeysGo) {
    int tCalls = 0;
    int uCalls = 0;
    auto t = makeToggle(tCalls);
    HotKey u(display(), UKeyCode, HotKey::TogglePanelModifiers, 2);
    QObject::connect(&u, &HotKey::pressed, [&] { ++uCalls; });
    ASSERT_TRUE(t->isRegistered());
    ASSERT_TRUE(u.isRegistered());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+u")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return uCalls == 1; }, WaitMs));
    EXPECT_EQ(tCalls, 0);

    // Destroying the shortcut has to release its grabs at once; the other client proves it by
    // getting the same combination and then the press, while u stays registered.
    t.reset();
    OtherClient other(display());
    EXPECT_TRUE(other.grab(HotKey::TKeyCode, HotKey::TogglePanelModifiers));
    ASSERT_TRUE(pressToggle());
    EXPECT_TRUE(other.receivesPress(HotKey::TKeyCode));
    QTest::qWait(QuietMs);
    EXPECT_EQ(tCalls, 0);
    EXPECT_EQ(uCalls, 1);
}

// Both shortcuts carry id 7. Pressing T, the first one's key, has to run the second one's closure,
// so the id picks the handler and the later registration wins.
TEST_F(HotKeyTest, ASecondShortcutUnderTheSameIdReplacesTheClosure) {
    int first = 0;
    int second = 0;
    HotKey t(display(), HotKey::TKeyCode, HotKey::TogglePanelModifiers, 7);
    QObject::connect(&t, &HotKey::pressed, [&] { ++first; });
    HotKey u(display(), UKeyCode, HotKey::TogglePanelModifiers, 7);
    QObject::connect(&u, &HotKey::pressed, [&] { ++second; });

    ASSERT_TRUE(pressToggle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second == 1; }, WaitMs));
    EXPECT_EQ(first, 0);
}

// A press of a system-wide shortcut grabs the keyboard on the root window: the focused window is told that
// the keyboard left it and, at the release, came back, without another window having it. Those are not
// changes of the active window; the focus really moving, during a grab or not, and a grab elsewhere (a popup
// menu's) are.
TEST(HotKeyRootGrabFocusTest, OnlyAGrabOnAnAncestorOfTheWindowIsNoChangeOfFocus) {
    struct Case {
        const char* what;
        // The raw response type, so a row can add the 0x80 bit of an event sent by another client
        // to the event's code.
        quint8 type;
        quint8 mode;
        quint8 detail;
        bool rootGrab;
    };
    // In these rows the type, mode and detail must all fit. The popup menu has the grab mode but a
    // nonlinear detail, and the key press has a fitting mode and detail but the wrong type, so
    // both are false.
    const Case cases[] = {
        {"the press, on the focused window", XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB, XCB_NOTIFY_DETAIL_ANCESTOR,
         true},
        {"the release, on the focused window", XCB_FOCUS_IN, XCB_NOTIFY_MODE_UNGRAB,
         XCB_NOTIFY_DETAIL_ANCESTOR, true},
        {"the press, on a window around the focused one", XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB,
         XCB_NOTIFY_DETAIL_VIRTUAL, true},
        {"the release, sent by another client", XCB_FOCUS_IN | 0x80, XCB_NOTIFY_MODE_UNGRAB,
         XCB_NOTIFY_DETAIL_ANCESTOR, true},
        {"another window takes the keyboard", XCB_FOCUS_OUT, XCB_NOTIFY_MODE_NORMAL,
         XCB_NOTIFY_DETAIL_NONLINEAR, false},
        {"the window manager gives it during a grab", XCB_FOCUS_IN, XCB_NOTIFY_MODE_WHILE_GRABBED,
         XCB_NOTIFY_DETAIL_NONLINEAR, false},
        {"a popup menu grabs the keyboard", XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB, XCB_NOTIFY_DETAIL_NONLINEAR,
         false},
        {"a key press", XCB_KEY_PRESS, XCB_NOTIFY_MODE_GRAB, XCB_NOTIFY_DETAIL_ANCESTOR, false},
    };
    for (const Case& given : cases) {
        // The same structure serves the focus-out rows, since xcb gives both events one layout;
        // zeroing it fixes the fields not set below.
        xcb_focus_in_event_t event{};
        event.response_type = given.type;
        event.mode = given.mode;
        event.detail = given.detail;
        EXPECT_EQ(HotKey::isRootGrabFocusChange(&event), given.rootGrab) << given.what;
    }
}
