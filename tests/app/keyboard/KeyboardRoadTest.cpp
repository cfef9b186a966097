#include "AccessibleAppTest.h"
#include "QtPrinters.h"
#include "QuickTestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QTimeZone>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <xcb/xcb.h>

using tavril::testing::AccessibleAppTest;
using tavril::testing::AtSpiNode;
namespace AtSpiState = tavril::testing::AtSpiState;

namespace {

// A window manager that only manages windows: no key of its own, so every key press reaches the program.
const QByteArray kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
)";

// Three local tasks of two clients (folders), each in a list of its own.
const QByteArray kLocalTasks = R"([
 {"id":"local-1","location":{"folderId":"f-norte","folderName":"Cliente Norte","listId":"l-fact",
  "listName":"Facturación","spaceId":"s-1","spaceName":"Agencia"},"name":"Revisar las facturas del trimestre",
  "source":"local"},
 {"id":"local-2","location":{"folderId":"f-sur","folderName":"Cliente Sur","listId":"l-inf",
  "listName":"Informes","spaceId":"s-1","spaceName":"Agencia"},"name":"Preparar el informe mensual",
  "source":"local"},
 {"id":"local-3","location":{"folderId":"f-norte","folderName":"Cliente Norte","listId":"l-comp",
  "listName":"Compras","spaceId":"s-1","spaceName":"Agencia"},"name":"Llamar a proveedores","source":"local"}
])";

const QString kRunningId = QStringLiteral("0A000000-0000-4000-8000-000000000001");
const QString kInvoicesId = QStringLiteral("0A000000-0000-4000-8000-000000000002");
const QString kReportEarlyId = QStringLiteral("0A000000-0000-4000-8000-000000000003");
const QString kReportLateId = QStringLiteral("0A000000-0000-4000-8000-000000000004");

QString iso(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

QJsonObject taskOf(const QByteArray& tasks, const QString& id) {
    for (const QJsonValue& task : QJsonDocument::fromJson(tasks).array()) {
        if (task.toObject().value(QStringLiteral("id")).toString() == id) {
            return task.toObject();
        }
    }
    return {};
}

QJsonObject entry(const QString& id, const QString& taskId, const QDateTime& start,
                  const std::optional<QDateTime>& end) {
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("origin"), QStringLiteral("menuBar")},
                       {QStringLiteral("start"), iso(start)},
                       {QStringLiteral("task"), taskOf(kLocalTasks, taskId)}};
    if (end) {
        object.insert(QStringLiteral("end"), iso(*end));
    }
    return object;
}

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

} // namespace

// The real program on a private X server with a window manager and the desktop's accessibility bus, driven
// by nothing but key presses sent through the X server, as a user without a mouse drives it. What each key
// did is read as the user meets it: the entries file on disk, the settings file, and what a screen reader
// says about the control that holds the keyboard and about the status item's title.
class KeyboardRoadTest : public AccessibleAppTest {
protected:
    void SetUp() override {
        AccessibleAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no D-Bus session bus (scripts/test.sh runs the tests inside one)";
        }
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            GTEST_SKIP() << "openbox is not installed (scripts/install-deps.sh installs it)";
        }
        m_x = xcb_connect(display().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_x));

        startAccessibilityBus();
        ASSERT_FALSE(HasFatalFailure());

        startOpenbox();
        ASSERT_FALSE(HasFatalFailure());

        // A task runs since 25 minutes ago; a week ago to the day (always in the previous calendar week,
        // whichever day weeks start on) three closed entries: one of the northern client, two of the
        // southern one, whose last ends at a time with seconds.
        const QDateTime now = QDateTime::currentDateTime();
        const QDate weekAgo = now.date().addDays(-7);
        const auto at = [&](int hour, int minute, int second = 0) {
            return QDateTime(weekAgo, QTime(hour, minute, second));
        };
        m_lateReportEnd = at(11, 39, 37);
        m_runningStart = now.addSecs(-25 * 60);
        const QJsonArray entries{
            entry(kRunningId, QStringLiteral("local-3"), m_runningStart, std::nullopt),
            entry(kInvoicesId, QStringLiteral("local-1"), at(9, 0), at(10, 0)),
            entry(kReportEarlyId, QStringLiteral("local-2"), at(10, 30), at(11, 0)),
            entry(kReportLateId, QStringLiteral("local-2"), at(11, 15), m_lateReportEnd),
        };
        ASSERT_TRUE(m_home.writeData(QStringLiteral("local-tasks.json"), kLocalTasks));
        ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), QJsonDocument(entries).toJson()));
    }

    void TearDown() override {
        m_session.stopAll();
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.kill();
            m_windowManager.waitForFinished(5000);
        }
        if (m_x) {
            xcb_disconnect(m_x);
        }
        AccessibleAppTest::TearDown();
    }

    void startOpenbox() {
        ASSERT_TRUE(m_config.open());
        m_config.write(kOpenboxConfig);
        m_config.flush();
        // The system's data folders: the tests' own hold none of the window manager's themes.
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.setStandardErrorFile(QProcess::nullDevice());
        m_windowManager.start(
            QStringLiteral("openbox"),
            {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), m_config.fileName()});
        ASSERT_TRUE(m_windowManager.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return selectionOwned("WM_S0"); }, 15000));
    }

    bool selectionOwned(const QByteArray& name) {
        std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> atom(xcb_intern_atom_reply(
            m_x, xcb_intern_atom(m_x, 0, static_cast<quint16>(name.size()), name.constData()), nullptr));
        if (!atom) {
            return false;
        }
        std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
            xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, atom->atom), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    // Starts the program up to the settings window a first run opens, with the keyboard in it.
    void launchToFirstRunSettings(QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
        m_app = &m_session.launch(m_environment, channels);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                m_root = m_client->application(QStringLiteral("Tavrilon"));
                return m_root.has_value();
            },
            15000))
            << "the program never came on the accessibility bus";
        ASSERT_TRUE(waitForWindow(QStringLiteral("Ajustes de Tavrilon"), true)) << tree().toStdString();
        ASSERT_TRUE(waitForFocus([](const QString&, const QString&) { return true; }));
    }

    // Starts the program and closes, by keyboard, the settings window a first run opens.
    void launchAndCloseFirstRunSettings(QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
        launchToFirstRunSettings(channels);
        ASSERT_FALSE(HasFatalFailure());
        // The settings window has the keyboard: Ctrl+W closes it.
        key(QStringLiteral("ctrl+w"));
        ASSERT_TRUE(waitForWindow(QStringLiteral("Ajustes de Tavrilon"), false)) << tree().toStdString();
    }

    // The session signal that asks the program for a reminder at once, sent until the bubble shows the
    // answer given: a signal is fire-and-forget, and the program hears it only once it is up.
    bool askForReminder(const QString& answer) {
        QDBusConnection sender =
            QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("road-sender"));
        const bool shown = QTest::qWaitFor(
            [&] {
                sender.send(QDBusMessage::createSignal(QStringLiteral("/io/tavrilon/Tavrilon"),
                                                       QStringLiteral("io.tavrilon.Tavrilon"),
                                                       QStringLiteral("testReminder")));
                return shows(answer, 1000);
            },
            15000);
        QDBusConnection::disconnectFromBus(QStringLiteral("road-sender"));
        return shown;
    }

    // The showing top-level window of the program with that title.
    std::optional<AtSpiNode> windowNamed(const QString& title) {
        for (const AtSpiNode& window : m_client->children(*m_root)) {
            if (m_client->name(window) == title && m_client->hasState(window, AtSpiState::Showing)) {
                return window;
            }
        }
        return std::nullopt;
    }

    // A start as the entries file holds it, to the second.
    static QDateTime storedTime(const QJsonObject& entry, const char* field) {
        return QDateTime::fromString(entry.value(QLatin1String(field)).toString(), Qt::ISODate);
    }

    // Keys go to whatever holds the keyboard. The toolkit counts a new window active (and a screen reader
    // hears its focus) a moment before the window manager hands it the keyboard: keys sent meanwhile would go
    // to the window before it. So every key but the system-wide shortcut waits until the window that holds
    // the keyboard is the one the program calls active.
    void key(const QString& keys) {
        if (keys != QLatin1String("ctrl+alt+t")) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return keyboardInActiveWindow(); }, 10000))
                << "the keyboard is not in the program's active window: " << keyboardHolders().toStdString();
        }
        ASSERT_TRUE(xdotool({QStringLiteral("key"), keys})) << keys.toStdString();
    }
    void type(const QString& text) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboardInActiveWindow(); }, 10000))
            << "the keyboard is not in the program's active window: " << keyboardHolders().toStdString();
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}));
    }
    bool keyboardInActiveWindow() {
        const std::optional<QString> holder = programWindowWithTheKeyboard();
        if (!holder) {
            return false;
        }
        for (const AtSpiNode& window : m_client->children(*m_root)) {
            // The window's title may add the program's name to what a screen reader calls it.
            if (m_client->hasState(window, AtSpiState::Active)) {
                return holder->startsWith(m_client->name(window));
            }
        }
        return true;
    }
    QString keyboardHolders() {
        QStringList active;
        for (const AtSpiNode& window : m_client->children(*m_root)) {
            if (m_client->hasState(window, AtSpiState::Active)) {
                active << m_client->name(window);
            }
        }
        return QStringLiteral("X: %1; active: %2")
            .arg(programWindowWithTheKeyboard().value_or(QStringLiteral("(none)")), active.join(u", "));
    }
    // The title of the program's window that holds the keyboard; none when no window of the program does.
    std::optional<QString> programWindowWithTheKeyboard() {
        std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter> focus(
            xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
        if (!focus || pidAtom == XCB_NONE || nameAtom == XCB_NONE) {
            return std::nullopt;
        }
        // The window with the keyboard or one it lies in (the toolkit may give it to a window of its own
        // inside the top-level one).
        for (xcb_window_t window = focus->focus;
             window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT;) {
            std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> pid(xcb_get_property_reply(
                m_x, xcb_get_property(m_x, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (pid && xcb_get_property_value_length(pid.get()) >= 4) {
                if (*static_cast<const quint32*>(xcb_get_property_value(pid.get())) != m_app->processId()) {
                    return std::nullopt;
                }
                std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> name(xcb_get_property_reply(
                    m_x, xcb_get_property(m_x, 0, window, nameAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                    nullptr));
                return name ? QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                                xcb_get_property_value_length(name.get()))
                            : QString();
            }
            std::unique_ptr<xcb_query_tree_reply_t, FreeDeleter> tree(
                xcb_query_tree_reply(m_x, xcb_query_tree(m_x, window), nullptr));
            if (!tree || tree->parent == tree->root) {
                return std::nullopt;
            }
            window = tree->parent;
        }
        return std::nullopt;
    }
    xcb_atom_t atom(const QByteArray& name) {
        std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(
            m_x, xcb_intern_atom(m_x, 0, static_cast<quint16>(name.size()), name.constData()), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    // The program's top-level window with that title, showing or not as asked.
    bool waitForWindow(const QString& title, bool showing, int timeoutMs = 15000) {
        return QTest::qWaitFor([&] { return windowShowing(title) == showing; }, timeoutMs);
    }
    bool windowShowing(const QString& title) {
        for (const AtSpiNode& window : m_client->children(*m_root)) {
            if (m_client->name(window) == title && m_client->hasState(window, AtSpiState::Showing)) {
                return true;
            }
        }
        return false;
    }

    // What the status item says of the running task: its title's tooltip, which the status window (there is
    // no tray here) hands to screen readers as its description; its first line names the task.
    QString statusTitle() {
        for (const AtSpiNode& window : m_client->children(*m_root)) {
            const QString text = m_client->description(window);
            if (m_client->name(window) == QLatin1String("Tavrilon") && !text.isEmpty()) {
                return text.section(QLatin1Char('\n'), 0, 0);
            }
        }
        return {};
    }
    bool waitForStatusTitle(const QString& title) {
        return QTest::qWaitFor([&] { return statusTitle() == title; }, 10000);
    }

    // Waits for the keyboard to stand on a control that passes; the control is kept in m_focus.
    using FocusTest = std::function<bool(const QString& role, const QString& name)>;
    bool waitForFocus(const FocusTest& accept, int timeoutMs = 10000) {
        return QTest::qWaitFor(
            [&] {
                m_focus = m_client->focused(*m_root);
                return m_focus && accept(m_client->roleName(*m_focus), m_client->name(*m_focus));
            },
            timeoutMs);
    }
    static FocusTest named(const QString& name) {
        return [name](const QString&, const QString& actual) { return actual == name; };
    }
    static FocusTest nameStartsWith(const QString& start) {
        return [start](const QString&, const QString& actual) { return actual.startsWith(start); };
    }
    // Presses the key (Tab, an arrow) until the keyboard stands on a control that passes, at most `presses`
    // times; each press waits for the keyboard to move before the next.
    bool pressUntilFocused(const QString& keys, const FocusTest& accept, int presses = 12) {
        for (int i = 0; i < presses; ++i) {
            const std::optional<AtSpiNode> before = m_client->focused(*m_root);
            if (before && accept(m_client->roleName(*before), m_client->name(*before))) {
                m_focus = before;
                return true;
            }
            if (!xdotool({QStringLiteral("key"), keys})) {
                return false;
            }
            (void)QTest::qWaitFor([&] { return m_client->focused(*m_root) != before; }, 3000);
        }
        return waitForFocus(accept, 1000);
    }
    QString focusText() { return m_client->describe(m_client->focused(*m_root)).replace('\n', ' '); }
    QString tree() { return m_root ? m_client->dump(*m_root) : QStringLiteral("(not on the bus)"); }

    // Whether some showing object of the program has that exact name.
    bool showsNow(const QString& name) {
        return m_client
            ->findShowing(*m_root, [&](const AtSpiNode& node) { return m_client->name(node) == name; })
            .has_value();
    }
    bool shows(const QString& name, int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return showsNow(name); }, timeoutMs);
    }

    // What the screen shows in that rectangle, read from the root window as a screenshot tool does; nothing
    // when the rectangle is not wholly on the screen.
    QImage screen(const QRect& wanted) {
        const xcb_screen_t* setup = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        const QRect area = wanted;
        if (area.isEmpty() || !QRect(0, 0, setup->width_in_pixels, setup->height_in_pixels).contains(area)) {
            return {};
        }
        std::unique_ptr<xcb_get_image_reply_t, FreeDeleter> image(xcb_get_image_reply(
            m_x,
            xcb_get_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, setup->root, static_cast<qint16>(area.x()),
                          static_cast<qint16>(area.y()), static_cast<quint16>(area.width()),
                          static_cast<quint16>(area.height()), ~0u),
            nullptr));
        if (!image) {
            return {};
        }
        return QImage(xcb_get_image_data(image.get()), area.width(), area.height(), QImage::Format_RGB32)
            .copy();
    }

    // The focus is seen: the control that has the keyboard is drawn otherwise than once the keyboard left
    // it (Tab away, Shift+Tab back), each picture taken where the control then stands. A picture of each is
    // kept beside the test's screenshots. A control the window holds off the test's small screen cannot be
    // looked at: only its focus is checked then.
    void expectFocusShown(const QString& shotName) {
        ASSERT_TRUE(m_focus);
        const AtSpiNode control = *m_focus;
        const QString controlName = m_client->name(control);
        const auto picture = [&] { return screen(m_client->extents(control).adjusted(-4, -4, 4, 4)); };
        const QImage focused = picture();
        key(QStringLiteral("Tab"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_client->focused(*m_root) != control; }, 5000));
        QImage unfocused;
        const bool differs = QTest::qWaitFor(
            [&] {
                unfocused = picture();
                return !focused.isNull() && !unfocused.isNull() && unfocused != focused;
            },
            3000);
        if (!focused.isNull() && !unfocused.isNull()) {
            EXPECT_TRUE(differs) << "nothing on screen tells that " << controlName.toStdString()
                                 << " has the keyboard";
            const QDir shots(tavril::testing::screenshotDir());
            focused.save(shots.filePath(shotName + QStringLiteral("-focused.png")));
            unfocused.save(shots.filePath(shotName + QStringLiteral("-unfocused.png")));
        }
        key(QStringLiteral("shift+Tab"));
        ASSERT_TRUE(waitForFocus(named(controlName))) << focusText().toStdString();
    }

    // The window the window manager made active (_NET_ACTIVE_WINDOW on the root window).
    xcb_window_t activeWindow() {
        const QByteArray name("_NET_ACTIVE_WINDOW");
        std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> atom(xcb_intern_atom_reply(
            m_x, xcb_intern_atom(m_x, 0, static_cast<quint16>(name.size()), name.constData()), nullptr));
        if (!atom) {
            return XCB_NONE;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> value(xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!value || xcb_get_property_value_length(value.get()) < 4) {
            return XCB_NONE;
        }
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(value.get()));
    }

    // Hands the window a focus event as the X server does when a client grabs the keyboard on the root window
    // or lets it go, as every press of a system-wide shortcut does.
    void sendRootGrabFocusEvent(xcb_window_t window, quint8 type, quint8 mode) {
        xcb_focus_in_event_t event{};
        event.response_type = type;
        event.detail = XCB_NOTIFY_DETAIL_ANCESTOR;
        event.event = window;
        event.mode = mode;
        xcb_send_event(m_x, 0, window, XCB_EVENT_MASK_FOCUS_CHANGE, reinterpret_cast<const char*>(&event));
        xcb_flush(m_x);
    }

    QJsonArray entries() const {
        QFile file(m_home.dataFolder() + QStringLiteral("/entries.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).array();
    }
    std::optional<QJsonObject> storedEntry(const QString& id) const {
        for (const QJsonValue& value : entries()) {
            if (value.toObject().value(QStringLiteral("id")).toString() == id) {
                return value.toObject();
            }
        }
        return std::nullopt;
    }
    // The entries still running (without an end) on disk.
    QList<QJsonObject> runningOnDisk() const {
        QList<QJsonObject> running;
        for (const QJsonValue& value : entries()) {
            if (!value.toObject().contains(QStringLiteral("end"))) {
                running << value.toObject();
            }
        }
        return running;
    }
    QJsonObject defaults() const {
        QFile file(m_home.path() + QStringLiteral("/config/Tavrilon/defaults.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    xcb_connection_t* m_x = nullptr;
    QTemporaryFile m_config;
    QProcess m_windowManager;
    QProcess* m_app = nullptr;
    std::optional<AtSpiNode> m_root;
    std::optional<AtSpiNode> m_focus;
    QDateTime m_lateReportEnd;
    QDateTime m_runningStart;
};

TEST_F(KeyboardRoadTest, HotKeySearchStartStopAndSettingsPanes) {
    launchAndCloseFirstRunSettings();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForStatusTitle(QStringLiteral("Llamar a proveedores"))) << statusTitle().toStdString();

    // The hot key opens the panel with the keyboard in its search field.
    key(QStringLiteral("ctrl+alt+t"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Buscar o crear tarea…"))))
        << focusText().toStdString() << "\n"
        << tree().toStdString();

    // A few letters find the task; Return starts it and closes the panel. On disk: the task that ran is
    // ended, the found one runs, started from the panel.
    type(QStringLiteral("factu"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_client->text(*m_focus) == QLatin1String("factu"); }, 5000))
        << m_client->text(*m_focus).toStdString();
    // As a user does, Return once the list answers what was typed (its last row offers to create it).
    ASSERT_TRUE(shows(QStringLiteral("Crear «factu»"))) << tree().toStdString();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForStatusTitle(QStringLiteral("Revisar las facturas del trimestre")))
        << statusTitle().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !showsNow(QStringLiteral("Buscar o crear tarea…")); }, 5000))
        << "the panel stayed open";
    const auto startedOnDisk = [&] {
        const QList<QJsonObject> running = runningOnDisk();
        return running.size() == 1 && running.first()
                                              .value(QStringLiteral("task"))
                                              .toObject()
                                              .value(QStringLiteral("id"))
                                              .toString() == QLatin1String("local-1");
    };
    ASSERT_TRUE(QTest::qWaitFor(startedOnDisk, 5000)) << QJsonDocument(entries()).toJson().toStdString();
    EXPECT_EQ(runningOnDisk().first().value(QStringLiteral("origin")).toString(), QStringLiteral("menuBar"));
    const std::optional<QJsonObject> ended = storedEntry(kRunningId);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->contains(QStringLiteral("end")));

    // The hot key again, then Ctrl+. stops it: nothing runs on disk, the status item says so.
    key(QStringLiteral("ctrl+alt+t"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Buscar o crear tarea…")))) << focusText().toStdString();
    key(QStringLiteral("ctrl+period"));
    ASSERT_TRUE(waitForStatusTitle(QStringLiteral("Tavrilon · Sin contador activo")))
        << statusTitle().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runningOnDisk().isEmpty(); }, 5000))
        << QJsonDocument(entries()).toJson().toStdString();
    EXPECT_TRUE(storedEntry(kRunningId)) << "the earlier entry was lost";

    // Ctrl+, opens the settings with the keyboard on the sidebar; Ctrl+Tab and Ctrl+Page Down go on to the
    // next pane, Ctrl+Shift+Tab back, from the sidebar and from a pane's control alike.
    key(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Ajustes de Tavrilon"), true)) << tree().toStdString();
    const auto paneShown = [&](const QString& title) {
        return m_client->findShowing(*m_root, QStringLiteral("heading"), title).has_value();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneShown(QStringLiteral("Entornos")); }, 5000))
        << tree().toStdString();
    key(QStringLiteral("ctrl+Tab"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paneShown(QStringLiteral("Recordatorios")); }, 5000))
        << tree().toStdString();
    key(QStringLiteral("ctrl+Next"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paneShown(QStringLiteral("Mensajes")); }, 5000))
        << tree().toStdString();
    // Tab leaves the sidebar for the pane's controls and comes back to it.
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitForFocus([](const QString& role, const QString&) {
        return role != QLatin1String("list");
    })) << focusText().toStdString();
    key(QStringLiteral("ctrl+shift+Tab"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paneShown(QStringLiteral("Recordatorios")); }, 5000))
        << tree().toStdString();
    ASSERT_TRUE(waitForFocus([](const QString& role, const QString&) {
        return role == QLatin1String("list");
    })) << focusText().toStdString();
    expectFocusShown(QStringLiteral("road-settings-sidebar"));
    ASSERT_FALSE(HasFatalFailure());

    key(QStringLiteral("ctrl+w"));
    EXPECT_TRUE(waitForWindow(QStringLiteral("Ajustes de Tavrilon"), false)) << tree().toStdString();
}

// The first run's settings window has the keyboard when the hot key opens the panel. The press and the
// release of the keys are a grab of the keyboard on the root window, which the X server tells the settings
// window as the keyboard leaving it and coming back. The first opening of the panel is slow enough that these
// reach the program after the panel came up: neither may take the keyboard from the panel, which stays open
// with the keyboard in its search field.
TEST_F(KeyboardRoadTest, TheFirstHotKeyPressOverTheSettingsKeepsThePanelOpenThroughTheKeysGrab) {
    launchToFirstRunSettings();
    ASSERT_FALSE(HasFatalFailure());
    const xcb_window_t settings = activeWindow();
    ASSERT_NE(settings, XCB_NONE);
    const QString search = QStringLiteral("Buscar o crear tarea…");

    struct GrabEvent {
        const char* what;
        quint8 type;
        quint8 mode;
    };
    // The release hands the keyboard back; the press takes it away with no other window getting it (told
    // after the panel came up, as the first opening takes longer than the toolkit waits for a window to
    // take the keyboard it left).
    const GrabEvent events[] = {
        {"the keys' release", XCB_FOCUS_IN, XCB_NOTIFY_MODE_UNGRAB},
        {"the keys' press", XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB},
    };
    for (const GrabEvent& grab : events) {
        SCOPED_TRACE(grab.what);
        if (!showsNow(search)) {
            key(QStringLiteral("ctrl+alt+t"));
        }
        ASSERT_TRUE(waitForFocus(named(search))) << focusText().toStdString() << "\n" << tree().toStdString();
        // The window manager gave the panel the keyboard: what comes next is the grab's doing alone.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const xcb_window_t active = activeWindow();
                return active != XCB_NONE && active != settings;
            },
            5000));

        sendRootGrabFocusEvent(settings, grab.type, grab.mode);
        // Longer than the toolkit waits for the keyboard to come back and than the panel's fade.
        QTest::qWait(600);
        EXPECT_TRUE(showsNow(search)) << "the panel closed itself";
        EXPECT_TRUE(waitForFocus(named(search), 1000)) << focusText().toStdString();
    }

    // The keyboard is the panel's: typing searches.
    type(QStringLiteral("factu"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_client->text(*m_focus) == QLatin1String("factu"); }, 5000))
        << m_client->text(*m_focus).toStdString();
}

// A stop the disk does not take, then quitting. Ctrl+Q asks in a window that the keyboard and a screen reader
// use (Escape keeps the program); a session's end (SIGTERM) cannot ask: it quits, and the log names what was
// not written.
TEST_F(KeyboardRoadTest, QuittingWithAStopThatCouldNotBeWrittenAsksAndASessionsEndLogsIt) {
    launchAndCloseFirstRunSettings(QProcess::SeparateChannels);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForStatusTitle(QStringLiteral("Llamar a proveedores"))) << statusTitle().toStdString();
    QFile stored(m_home.dataFolder() + QStringLiteral("/entries.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();

    // As on a full disk: from now on no file of the program's grows past 64 bytes.
    const auto pid = static_cast<pid_t>(m_app->processId());
    rlimit cap{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, nullptr, &cap), 0);
    cap.rlim_cur = 64;
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &cap, nullptr), 0);

    key(QStringLiteral("ctrl+alt+t"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Buscar o crear tarea…")))) << focusText().toStdString();
    key(QStringLiteral("ctrl+period"));
    ASSERT_TRUE(waitForStatusTitle(QStringLiteral("Tavrilon · Sin contador activo")))
        << statusTitle().toStdString();
    const auto statusText = [&] {
        for (const AtSpiNode& window : m_client->children(*m_root)) {
            if (m_client->name(window) == QLatin1String("Tavrilon")) {
                return m_client->description(window);
            }
        }
        return QString();
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return statusText().contains(QStringLiteral("Cambios sin guardar en el registro")); }, 5000))
        << statusText().toStdString();

    // Ctrl+Q in the settings window: one more attempt fails too, and a window asks, the keyboard on
    // "Seguir intentándolo"; Tab reaches "Salir sin guardar"; Escape keeps the program. The panel closed for
    // the failure's notice, which leaves the keyboard where it was: the hot key brings it back first.
    if (!programWindowWithTheKeyboard()) {
        key(QStringLiteral("ctrl+alt+t"));
    }
    key(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Ajustes de Tavrilon"), true)) << tree().toStdString();
    key(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Cambios sin guardar"), true)) << tree().toStdString();
    EXPECT_TRUE(shows(QStringLiteral("Hay cambios que Tavrilon no ha podido guardar.")))
        << tree().toStdString();
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Seguir intentándolo")))) << focusText().toStdString();
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Salir sin guardar")))) << focusText().toStdString();
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Cambios sin guardar"), false)) << tree().toStdString();
    EXPECT_EQ(m_app->state(), QProcess::Running);

    // The session ends.
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(m_app->waitForFinished(20000));
    EXPECT_EQ(m_app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app->exitCode(), 0);
    const QString log = QString::fromUtf8(m_app->readAllStandardError());
    EXPECT_TRUE(
        log.contains(QStringLiteral("Tavrilon: se sale sin haber guardado los cambios en el registro")))
        << log.toStdString();
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), before);
}

TEST_F(KeyboardRoadTest, ReportsPeriodLevelClientEditAndDeleteByKeyboard) {
    launchAndCloseFirstRunSettings();
    ASSERT_FALSE(HasFatalFailure());

    // From the panel, Ctrl+R opens the reports window.
    key(QStringLiteral("ctrl+alt+t"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Buscar o crear tarea…")))) << focusText().toStdString();
    key(QStringLiteral("ctrl+r"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Informes"), true)) << tree().toStdString();
    // This week holds only the running task.
    ASSERT_TRUE(shows(QStringLiteral("Tareas: 1"))) << tree().toStdString();

    // The period: Down on "Periodo" goes from this week to the last one, with its two tasks.
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(QStringLiteral("Periodo"))))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    expectFocusShown(QStringLiteral("road-period"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Down"));
    ASSERT_TRUE(shows(QStringLiteral("Tareas: 2"))) << tree().toStdString();

    // "Agrupar por": the keyboard stands on the chosen level; Right moves to "Lista", Space chooses it, and
    // the choice is the application's setting, stored.
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(QStringLiteral("Carpeta"))))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    expectFocusShown(QStringLiteral("road-level"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Right"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Lista")))) << focusText().toStdString();
    key(QStringLiteral("space"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return defaults().value(QStringLiteral("clientLevel")).toString() == QLatin1String("list"); },
        5000))
        << QJsonDocument(defaults()).toJson().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("Listas: 2"))) << tree().toStdString();

    // The client legend: one stop on its first row (the list with most time); Down moves to the next one,
    // Return chooses it: the ring's hole tells its share, and the entries narrow to its own.
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), nameStartsWith(QStringLiteral("Facturación, "))))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    expectFocusShown(QStringLiteral("road-legend"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Down"));
    ASSERT_TRUE(waitForFocus(nameStartsWith(QStringLiteral("Informes, ")))) << focusText().toStdString();
    key(QStringLiteral("Return"));
    // The ring stands above the legend: in a window the 800x600 screen keeps short it has scrolled out of
    // view, so it is looked for whether shown or not.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return m_client
                ->find(*m_root,
                       [&](const AtSpiNode& node) {
                           return m_client->name(node) == QStringLiteral("54 min, 48%");
                       })
                .has_value();
        },
        10000))
        << tree().toStdString();
    EXPECT_FALSE(m_client->findShowing(*m_root, [&](const AtSpiNode& node) {
        return m_client->name(node).startsWith(QStringLiteral("Revisar las facturas del trimestre, "));
    })) << tree().toStdString();

    // The entry rows: the newest of the client's two entries first. Return opens its editor.
    const auto lateRow = [](const QString&, const QString& name) {
        return name.startsWith(QStringLiteral("Preparar el informe mensual, ")) &&
               name.contains(QStringLiteral("11:15"));
    };
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), lateRow)) << focusText().toStdString() << "\n"
                                                                   << tree().toStdString();
    const QString lateRowName = m_client->name(*m_focus);
    expectFocusShown(QStringLiteral("road-entry"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Return"));

    // In the editor, "Fin": Return opens its calendar, Tab reaches the minutes, Up five times moves the end
    // five minutes on, Return closes the calendar back onto the field.
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), nameStartsWith(QStringLiteral("Fin "))))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    expectFocusShown(QStringLiteral("road-editor-end"));
    ASSERT_FALSE(HasFatalFailure());
    const QString endBefore = m_client->name(*m_focus);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForFocus([&](const QString&, const QString& name) { return name != endBefore; }))
        << "the calendar did not take the keyboard: " << focusText().toStdString();
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(QStringLiteral("Minuto"))))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    for (int i = 0; i < 5; ++i) {
        key(QStringLiteral("Up"));
    }
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForFocus(nameStartsWith(QStringLiteral("Fin ")))) << focusText().toStdString();
    EXPECT_TRUE(m_client->name(*m_focus).endsWith(QStringLiteral("11:44"))) << focusText().toStdString();

    // "Guardar" by keyboard: the entry ends five minutes later to the second, and the keyboard is back on
    // the row that opened the editor.
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(QStringLiteral("Guardar"))))
        << focusText().toStdString();
    key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<QJsonObject> saved = storedEntry(kReportLateId);
            return saved &&
                   saved->value(QStringLiteral("end")).toString() == iso(m_lateReportEnd.addSecs(5 * 60));
        },
        5000))
        << (storedEntry(kReportLateId) ? QJsonDocument(*storedEntry(kReportLateId)).toJson().toStdString()
                                       : "gone");
    ASSERT_TRUE(waitForFocus(lateRow)) << focusText().toStdString();
    EXPECT_NE(m_client->name(*m_focus), lateRowName) << "the row does not show the new end";

    // Down to the earlier entry; Delete deletes it, on disk, and the keyboard stays among the rows.
    key(QStringLiteral("Down"));
    ASSERT_TRUE(waitForFocus([](const QString&, const QString& name) {
        return name.startsWith(QStringLiteral("Preparar el informe mensual, ")) &&
               name.contains(QStringLiteral("10:30"));
    })) << focusText().toStdString();
    key(QStringLiteral("Delete"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !storedEntry(kReportEarlyId); }, 5000));
    EXPECT_TRUE(storedEntry(kReportLateId));
    EXPECT_TRUE(storedEntry(kInvoicesId));
    EXPECT_TRUE(waitForFocus(lateRow)) << focusText().toStdString();

    // Ctrl+W closes the window.
    key(QStringLiteral("ctrl+w"));
    EXPECT_TRUE(waitForWindow(QStringLiteral("Informes"), false)) << tree().toStdString();
}

TEST_F(KeyboardRoadTest, PanelHeaderFooterAndHiddenTasksByKeyboard) {
    launchAndCloseFirstRunSettings();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForStatusTitle(QStringLiteral("Llamar a proveedores"))) << statusTitle().toStdString();
    const QString search = QStringLiteral("Buscar o crear tarea…");
    key(QStringLiteral("ctrl+alt+t"));
    ASSERT_TRUE(waitForFocus(named(search))) << focusText().toStdString();

    // Tab leaves the search field and comes round to the running task's start ("Desde …"); Return opens the
    // start editor with the keyboard in its time field. Return on "−5 min" steps back, Return on "Guardar"
    // saves: on disk the entry starts five minutes earlier, and the keyboard is back in the search field.
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), nameStartsWith(QStringLiteral("Desde "))))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    expectFocusShown(QStringLiteral("road-header-start"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Empecé a las")))) << focusText().toStdString();
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("−5 min")))) << focusText().toStdString();
    expectFocusShown(QStringLiteral("road-header-step"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Return"));
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(QStringLiteral("Guardar"))))
        << focusText().toStdString();
    expectFocusShown(QStringLiteral("road-header-save"));
    ASSERT_FALSE(HasFatalFailure());
    const QDateTime storedStart = storedTime(*storedEntry(kRunningId), "start");
    key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<QJsonObject> running = storedEntry(kRunningId);
            return running && storedTime(*running, "start") == storedStart.addSecs(-5 * 60);
        },
        5000))
        << QJsonDocument(entries()).toJson().toStdString();
    ASSERT_TRUE(waitForFocus(named(search))) << focusText().toStdString();

    // The trash button asks first, with the keyboard on "Cancelar"; Tab reaches "Descartar"; Escape keeps
    // the time and gives the search field the keyboard again.
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("shift+Tab"), named(QStringLiteral("Descartar"))))
        << focusText().toStdString();
    expectFocusShown(QStringLiteral("road-header-discard"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("space"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Cancelar")))) << focusText().toStdString();
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Descartar")))) << focusText().toStdString();
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForFocus(named(search))) << focusText().toStdString();
    EXPECT_EQ(runningOnDisk().size(), 1);

    // Ctrl+H hides the selected task; the footer's count of hidden tasks is a Tab stop, and Return opens
    // their page. There Tab reaches the task's row and its "Volver a mostrar" button: Return on it shows the
    // last hidden task again and the panel is back on its task picker.
    key(QStringLiteral("ctrl+h"));
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(QStringLiteral("Tareas ocultas hoy: 1"))))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    expectFocusShown(QStringLiteral("road-footer-hidden"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("Volver"))) << tree().toStdString();
    ASSERT_TRUE(pressUntilFocused(
        QStringLiteral("Tab"),
        [](const QString& role, const QString&) { return role == QLatin1String("list item"); }))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    expectFocusShown(QStringLiteral("road-hidden-row"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Volver a mostrar")))) << focusText().toStdString();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForFocus(named(search))) << focusText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !showsNow(QStringLiteral("Tareas ocultas hoy: 1")); }, 5000))
        << tree().toStdString();

    // "Completar" by keyboard stops the task (and closes the panel).
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("shift+Tab"), named(QStringLiteral("Completar"))))
        << focusText().toStdString();
    expectFocusShown(QStringLiteral("road-header-complete"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForStatusTitle(QStringLiteral("Tavrilon · Sin contador activo")))
        << statusTitle().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runningOnDisk().isEmpty(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !showsNow(search); }, 5000)) << "the panel stayed open";
}

TEST_F(KeyboardRoadTest, ReminderBubbleTakesTheKeyboardOnlyFromTheHotKeyAndAnswersWhatHasIt) {
    launchToFirstRunSettings();
    ASSERT_FALSE(HasFatalFailure());

    // The user works in the settings: Return on the reminders pane's test button asks for a reminder. The
    // bubble comes up without taking the keyboard away from where it was.
    key(QStringLiteral("ctrl+Tab"));
    const QString test = QStringLiteral("Mostrar un recordatorio ahora");
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(test), 20))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("Sí, sigo"))) << tree().toStdString();
    QTest::qWait(1000);
    EXPECT_TRUE(waitForFocus(named(test), 1000))
        << "the bubble took the keyboard: " << focusText().toStdString();

    // The hot key puts the keyboard on the first answer; Tab goes through every answer and round again.
    key(QStringLiteral("ctrl+alt+t"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Sí, sigo")))) << focusText().toStdString();
    expectFocusShown(QStringLiteral("road-bubble-confirm"));
    ASSERT_FALSE(HasFatalFailure());
    const QList<FocusTest> answers{
        named(QStringLiteral("Cambiar")),
        named(QStringLiteral("Ya la terminé: parar y marcarla como completada")),
        named(QStringLiteral("Parar ahora")),
        nameStartsWith(QStringLiteral("Lo dejé hace ")),
        named(QStringLiteral("Sí, sigo")),
    };
    for (const FocusTest& answer : answers) {
        key(QStringLiteral("Tab"));
        ASSERT_TRUE(waitForFocus(answer)) << focusText().toStdString();
    }
    // The arrows too, both ways.
    key(QStringLiteral("Left"));
    ASSERT_TRUE(waitForFocus(nameStartsWith(QStringLiteral("Lo dejé hace ")))) << focusText().toStdString();
    key(QStringLiteral("Down"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Sí, sigo")))) << focusText().toStdString();
    key(QStringLiteral("Right"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Cambiar")))) << focusText().toStdString();
    key(QStringLiteral("Up"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Sí, sigo")))) << focusText().toStdString();

    // Return gives the answer that has the keyboard, not "Sí, sigo": "Parar ahora" stops the task on disk.
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Right"), named(QStringLiteral("Parar ahora"))))
        << focusText().toStdString();
    key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runningOnDisk().isEmpty(); }, 5000))
        << QJsonDocument(entries()).toJson().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !showsNow(QStringLiteral("Sí, sigo")); }, 5000));

    // With nothing running the next reminder asks to pick a task. Escape closes it as the automatic close
    // does, even with the keyboard on "Elegir tarea": no panel opens.
    ASSERT_TRUE(askForReminder(QStringLiteral("Elegir tarea"))) << tree().toStdString();
    key(QStringLiteral("ctrl+alt+t"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Elegir tarea")))) << focusText().toStdString();
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Ahora no")))) << focusText().toStdString();
    key(QStringLiteral("shift+Tab"));
    ASSERT_TRUE(waitForFocus(named(QStringLiteral("Elegir tarea")))) << focusText().toStdString();
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !showsNow(QStringLiteral("Elegir tarea")); }, 5000));
    QTest::qWait(500);
    EXPECT_FALSE(showsNow(QStringLiteral("Buscar o crear tarea…"))) << "Escape opened the panel";
    EXPECT_TRUE(runningOnDisk().isEmpty());
}

TEST_F(KeyboardRoadTest, SettingsEnvironmentRowsColoursAndPasteByKeyboard) {
    launchToFirstRunSettings();
    ASSERT_FALSE(HasFatalFailure());

    // Two environments, added by Return on "Añadir entorno": the second one is picked for editing, and, not
    // being the active one, offers "Usar este entorno ahora".
    const QString add = QStringLiteral("Añadir entorno");
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(add))) << focusText().toStdString() << "\n"
                                                                      << tree().toStdString();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("ClickUp"))) << tree().toStdString();
    ASSERT_TRUE(waitForFocus(named(add))) << focusText().toStdString();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("Usar este entorno ahora"))) << tree().toStdString();

    // The rows are Tab stops: Shift+Tab reaches "ClickUp", Return picks it for editing (it is the active one:
    // no "Usar este entorno ahora") and the keyboard stays on its row.
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("shift+Tab"), named(QStringLiteral("ClickUp"))))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    expectFocusShown(QStringLiteral("road-settings-row"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !showsNow(QStringLiteral("Usar este entorno ahora")); }, 5000))
        << tree().toStdString();
    EXPECT_TRUE(waitForFocus(named(QStringLiteral("ClickUp")))) << focusText().toStdString();

    // The swatches are Tab stops: Return on "Color 4" stores the picked environment's colour.
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(QStringLiteral("Color 4"))))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    expectFocusShown(QStringLiteral("road-settings-swatch"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Return"));
    const auto firstColour = [&] {
        const QJsonArray accounts = defaults().value(QStringLiteral("clickup.accounts")).toArray();
        return accounts.isEmpty() ? -1
                                  : accounts.first().toObject().value(QStringLiteral("colorIndex")).toInt(-1);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstColour() == 3; }, 5000))
        << QJsonDocument(defaults()).toJson().toStdString();

    // "Pegar" is a Tab stop: the name copied from its field lands in the token field (told by its hint).
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("shift+Tab"), named(QStringLiteral("Nombre"))))
        << focusText().toStdString();
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("ctrl+c"));
    ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(QStringLiteral("Pegar")), 20))
        << focusText().toStdString() << "\n"
        << tree().toStdString();
    expectFocusShown(QStringLiteral("road-settings-paste"));
    ASSERT_FALSE(HasFatalFailure());
    key(QStringLiteral("Return"));
    EXPECT_TRUE(shows(QStringLiteral("El token suele empezar por «pk_». Revisa que sea el correcto.")))
        << tree().toStdString();

    // Low in the pane, the keyboard's control is scrolled into the window's view.
    const std::optional<AtSpiNode> window = windowNamed(QStringLiteral("Ajustes de Tavrilon"));
    ASSERT_TRUE(window);
    const QRect frame = m_client->extents(*window);
    for (const QString& name : {QStringLiteral("Eliminar entorno…"), QStringLiteral("Comprobar cada")}) {
        ASSERT_TRUE(pressUntilFocused(QStringLiteral("Tab"), named(name), 30)) << focusText().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame.contains(m_client->extents(*m_focus)); }, 3000))
            << name.toStdString() << " stands at " << m_client->extents(*m_focus).y()
            << ", out of the window " << frame.y() << "+" << frame.height();
    }
}
