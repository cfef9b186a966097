#include "AppSession.h"
#include "QuickTestSupport.h"
#include "platform/DisplayPlatform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

using tavril::testing::AppOnDisplayTest;
using tavril::testing::FakeStatusNotifierHost;

namespace {

// The desktop's own colour, set on the root window: what a see-through corner must show.
constexpr quint32 desktopColour = 0x3366cc;

// One local task to start from the panel.
const QByteArray kLocalTasks =
    R"([{"id":"local-1","location":{},"name":"Revisar las facturas del trimestre","source":"local"}])";

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A window manager's forced placement: every window titled "Tavrilon" is put at the top left corner when it
// is mapped, whatever position it asked for, as openbox did with the status window of a run without a tray.
const QByteArray kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application title="Tavrilon">
      <position force="yes"><x>0</x><y>0</y></position>
    </application>
  </applications>
</openbox_config>
)";

// The same window manager without any rule of its own.
const QByteArray kPlainOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"/>
)";

// A history file that cannot be read: the launch tells so in a notice under the status item.
const QByteArray kUnreadableHistory = "{ esto no es un historial";

} // namespace

// The real program on a private X server without a tray, with a window manager or a compositor of the test's
// own, looked at from another X client as a user would see it: where its windows stand and what colour the
// screen shows at their corners.
class DesktopTest : public AppOnDisplayTest {
protected:
    void SetUp() override {
        AppOnDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no D-Bus session bus (scripts/test.sh runs the tests inside one)";
        }
        m_x = xcb_connect(display().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_x));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        // The desktop's colour, so a see-through pixel is told from a black one.
        const quint32 background = desktopColour;
        xcb_change_window_attributes(m_x, m_root, XCB_CW_BACK_PIXEL, &background);
        xcb_clear_area(m_x, 0, m_root, 0, 0, 0, 0);
        xcb_flush(m_x);

        ASSERT_TRUE(m_home.writeData(QStringLiteral("local-tasks.json"), kLocalTasks));

        m_sender = std::make_unique<QDBusConnection>(m_bus.connect(QStringLiteral("desktopTest")));
        m_environment = environment();
        // The program picks its platform itself, as it does at a login.
        m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }

    void TearDown() override {
        m_session.stopAll();
        for (QProcess* process : {&m_tray, &m_windowManager, &m_compositor}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        if (m_x) {
            xcb_disconnect(m_x);
        }
        AppOnDisplayTest::TearDown();
    }

    bool start(QProcess& process, const QString& program, const QStringList& arguments) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            return false;
        }
        // The system's data folders: the tests' own hold none of the window manager's themes, without which
        // openbox leaves at once.
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        return process.waitForStarted(5000);
    }

    // Whether some client owns the selection: how window managers and compositors say they are up.
    bool selectionOwned(const QByteArray& name) {
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            m_x, xcb_intern_atom(m_x, 0, static_cast<quint16>(name.size()), name.constData()), nullptr));
        if (!atom) {
            return false;
        }
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, atom->atom), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    // With the rule that puts every window titled "Tavrilon" at the top left corner, or none.
    void startOpenbox(bool forcedPlacement = true) {
        ASSERT_TRUE(m_config.open());
        m_config.write(forcedPlacement ? kOpenboxConfig : kPlainOpenboxConfig);
        m_config.flush();
        if (!start(m_windowManager, QStringLiteral("openbox"),
                   {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), m_config.fileName()})) {
            GTEST_SKIP() << "openbox is not installed (scripts/install-deps.sh installs it)";
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return selectionOwned("WM_S0"); }, 15000));
    }

    void startCompositor() {
        if (!start(m_compositor, QStringLiteral("xcompmgr"), {})) {
            GTEST_SKIP() << "xcompmgr is not installed (scripts/install-deps.sh installs it)";
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return selectionOwned("_NET_WM_CM_S0"); }, 15000));
    }

    // A desktop panel as a dock window of the test's own: its frame, and the strip it keeps for itself
    // (_NET_WM_STRUT_PARTIAL's twelve values).
    void addDock(const QRect& frame, const QList<quint32>& strut) {
        const xcb_window_t dock = xcb_generate_id(m_x);
        const quint32 colour = 0x202020;
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, dock, m_root, static_cast<qint16>(frame.x()),
                          static_cast<qint16>(frame.y()), static_cast<quint16>(frame.width()),
                          static_cast<quint16>(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &colour);
        const xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, dock, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            1, &dockType);
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, dock, atom("_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, static_cast<quint32>(strut.size()), strut.constData());
        // Where the panel asked to be (user and program positions), so the window manager keeps it there.
        qint32 hints[18] = {1 | 4, frame.x(), frame.y(), frame.width(), frame.height()};
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, dock, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(m_x, dock);
        xcb_flush(m_x);
    }

    // A panel keeping its strip as panels do, the window manager started after it as at a login (it takes
    // the panel in and leaves the strip out of the free area), and the program launched with an unreadable
    // history, whose notice comes before any click. The panel's tray speaks the StatusNotifierItem protocol:
    // it never says where the icon is until it is clicked.
    void launchBesideADock(const QRect& dock, const QList<quint32>& strut, const QRect& freeArea,
                           FakeStatusNotifierHost& host) {
        addDock(dock, strut);
        startOpenbox(false);
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return workArea() == freeArea; }, 10000))
            << workArea().x() << "," << workArea().y() << " " << workArea().width() << "x"
            << workArea().height();
        ASSERT_TRUE(host.appear());
        ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), kUnreadableHistory));
        launch();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(host.waitForItem(15000));
    }

    // The free area the window manager worked out (_NET_WORKAREA of the first desktop).
    QRect workArea() {
        Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, m_root, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4), nullptr));
        if (!value || xcb_get_property_value_length(value.get()) < 16) {
            return {};
        }
        const auto* area = static_cast<const quint32*>(xcb_get_property_value(value.get()));
        return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                     static_cast<int>(area[3]));
    }

    QSize screenSize() {
        const xcb_screen_t* setup = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        return QSize(setup->width_in_pixels, setup->height_in_pixels);
    }

    // The launch notice: the bubble that comes up at launch, before anything was clicked. Where it settled,
    // else where it was last seen.
    std::optional<QRect> launchNotice(const std::function<bool(const QRect&)>& settled) {
        std::optional<QRect> seen;
        (void)QTest::qWaitFor(
            [&] {
                if (const std::optional<QRect> shown = bubble()) {
                    seen = shown;
                    return settled(*shown);
                }
                return false;
            },
            15000);
        return seen;
    }

    // The smallest and largest size the window asked for (WM_NORMAL_HINTS); invalid when it asked none.
    std::pair<QSize, QSize> sizeBounds(xcb_window_t window) {
        Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
            nullptr));
        if (!value || xcb_get_property_value_length(value.get()) < 9 * 4) {
            return {};
        }
        const auto* hints = static_cast<const qint32*>(xcb_get_property_value(value.get()));
        constexpr qint32 minimumGiven = 16;
        constexpr qint32 maximumGiven = 32;
        return {(hints[0] & minimumGiven) ? QSize(hints[5], hints[6]) : QSize(),
                (hints[0] & maximumGiven) ? QSize(hints[7], hints[8]) : QSize()};
    }

    // Where a window stands on the screen.
    QRect frameOf(xcb_window_t window) {
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, window), nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            m_x, xcb_translate_coordinates(m_x, window, m_root, 0, 0), nullptr));
        if (!geometry || !origin) {
            return {};
        }
        return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }

    bool outsideTheWindowManager(xcb_window_t window) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, window), nullptr));
        return attributes && attributes->override_redirect;
    }

    // How many separate bands of rows inside the window's border hold anything but its background: a title
    // drawn once is one band.
    static int inkedBands(const QImage& shot, const QRect& window) {
        const quint32 background = rgb(shot, window.left() + 1, window.top() + 1);
        int bands = 0;
        bool inBand = false;
        for (int y = window.top() + 1; y < window.bottom(); ++y) {
            bool inked = false;
            for (int x = window.left() + 1; x < window.right() && !inked; ++x) {
                inked = rgb(shot, x, y) != background;
            }
            if (inked && !inBand) {
                ++bands;
            }
            inBand = inked;
        }
        return bands;
    }

    void launch() { m_app = &m_session.launch(m_environment, QProcess::MergedChannels); }

    QString textProperty(xcb_window_t window, const QByteArray& name) {
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            m_x, xcb_intern_atom(m_x, 0, static_cast<quint16>(name.size()), name.constData()), nullptr));
        if (!atom) {
            return {};
        }
        Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
        if (!value) {
            return {};
        }
        return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(value.get())),
                                 xcb_get_property_value_length(value.get()));
    }

    // The windows right under parent (the root when none is named), bottom to top.
    QList<xcb_window_t> childrenOf(xcb_window_t parent) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_x, xcb_query_tree(m_x, parent == XCB_NONE ? m_root : parent), nullptr));
        if (!tree) {
            return {};
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
    }

    // The program's windows titled "Tavrilon" that are on screen, in screen coordinates; window managers
    // put them inside frames of their own, so the whole tree is walked.
    QList<QRect> shownWindows(xcb_window_t parent = XCB_NONE) {
        QList<QRect> found;
        for (const xcb_window_t child : childrenOf(parent)) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, child), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            if (textProperty(child, "_NET_WM_NAME") == QLatin1String("Tavrilon") &&
                textProperty(child, "WM_CLASS").startsWith(QLatin1String("tavrilon"))) {
                Reply<xcb_get_geometry_reply_t> geometry(
                    xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, child), nullptr));
                Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
                    m_x, xcb_translate_coordinates(m_x, child, m_root, 0, 0), nullptr));
                if (geometry && origin && geometry->width > 1) {
                    found << QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
                }
            }
            found << shownWindows(child);
        }
        return found;
    }

    // The status window is the short one; the panel is 360 wide.
    std::optional<QRect> statusWindow() {
        for (const QRect& window : shownWindows()) {
            if (window.height() < 60) {
                return window;
            }
        }
        return std::nullopt;
    }
    std::optional<QRect> panel() {
        for (const QRect& window : shownWindows()) {
            if (window.width() == 360 && window.height() > 100) {
                return window;
            }
        }
        return std::nullopt;
    }
    std::optional<QRect> bubble() {
        for (const QRect& window : shownWindows()) {
            if (window.height() >= 60 && window.width() != 360) {
                return window;
            }
        }
        return std::nullopt;
    }

    // What the screen shows, read from the root window as a screenshot tool does.
    QImage screen() {
        const xcb_screen_t* setup = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(m_x,
                                xcb_get_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0,
                                              setup->width_in_pixels, setup->height_in_pixels, ~0u),
                                nullptr));
        if (!image) {
            return {};
        }
        const QImage view(xcb_get_image_data(image.get()), setup->width_in_pixels, setup->height_in_pixels,
                          QImage::Format_RGB32);
        return view.copy();
    }

    static quint32 rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffff; }

    // The four corners of a bubble-shaped window (the arrow stands on its top edge, 8 high), just inside
    // its frame and outside its rounded outline: where the chrome has nothing to draw.
    static QList<QPoint> cornersOf(const QRect& window) {
        return {window.topLeft(), QPoint(window.left() + 2, window.top() + 10),
                QPoint(window.right() - 2, window.top() + 10), QPoint(window.left() + 2, window.bottom() - 2),
                QPoint(window.right() - 2, window.bottom() - 2)};
    }

    // The desktop where no window stands: its own colour, or what a compositor paints for it.
    static quint32 desktopIn(const QImage& shot) { return rgb(shot, 4, shot.height() - 4); }

    static bool cornersShowTheDesktop(const QImage& shot, const QRect& window) {
        for (const QPoint& corner : cornersOf(window)) {
            if (rgb(shot, corner.x(), corner.y()) != desktopIn(shot)) {
                return false;
            }
        }
        return rgb(shot, window.center().x(), window.center().y()) != desktopIn(shot);
    }

    void expectCornersShowTheDesktop(const QRect& window, const QString& shotName) {
        // A compositor draws the window a moment after it is mapped, fading in: until then its middle is the
        // desktop too.
        QImage shot;
        (void)QTest::qWaitFor(
            [&] {
                shot = screen();
                return !shot.isNull() && cornersShowTheDesktop(shot, window);
            },
            5000);
        ASSERT_FALSE(shot.isNull());
        shot.save(QDir(tavril::testing::screenshotDir()).filePath(shotName));
        const quint32 desktop = desktopIn(shot);
        if (!m_compositor.processId()) {
            EXPECT_EQ(desktop, desktopColour);
        }
        for (const QPoint& corner : cornersOf(window)) {
            EXPECT_EQ(rgb(shot, corner.x(), corner.y()), desktop)
                << "at " << corner.x() << "," << corner.y() << " of a window at " << window.x() << ","
                << window.y() << " " << window.width() << "x" << window.height();
        }
        // The bubble's body is drawn: its middle is not the desktop.
        EXPECT_NE(rgb(shot, window.center().x(), window.center().y()), desktop);
    }

    // Whether the window with this frame has an X shape of its own, asked the X server through xwininfo.
    bool isShaped(const QRect& frame) {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        for (const xcb_window_t id : windowIdsAt(frame)) {
            tool.start(QStringLiteral("xwininfo"), {QStringLiteral("-shape"), QStringLiteral("-id"),
                                                    QStringLiteral("0x%1").arg(id, 0, 16)});
            tool.waitForFinished(5000);
            if (QString::fromUtf8(tool.readAllStandardOutput())
                    .contains(QStringLiteral("Window shape extents"))) {
                return true;
            }
        }
        return false;
    }

    // Asks a window of the program to close, as a window manager's close button does.
    bool closeWindow(const QString& title, xcb_window_t parent = XCB_NONE) {
        for (const xcb_window_t child : childrenOf(parent)) {
            if (textProperty(child, "_NET_WM_NAME") == title) {
                xcb_client_message_event_t message{};
                message.response_type = XCB_CLIENT_MESSAGE;
                message.format = 32;
                message.window = child;
                message.type = atom("WM_PROTOCOLS");
                message.data.data32[0] = atom("WM_DELETE_WINDOW");
                message.data.data32[1] = XCB_CURRENT_TIME;
                xcb_send_event(m_x, 0, child, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&message));
                xcb_flush(m_x);
                return true;
            }
            if (closeWindow(title, child)) {
                return true;
            }
        }
        return false;
    }

    xcb_atom_t atom(const QByteArray& name) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_x, xcb_intern_atom(m_x, 0, static_cast<quint16>(name.size()), name.constData()), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    // Launches the program and closes its first run's settings window; `status` is where its status window
    // stands.
    void launchToTheStatusWindow(std::optional<QRect>& status) {
        launch();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QTest::qWaitFor([&] { return (status = statusWindow()).has_value(); }, 15000));
        closeFirstRunSettings();
    }

    // Launches the program, closes its first run's settings window and clicks its status window, as a user
    // opens the panel; `shown` is where the panel then stands.
    void openPanelFromTheStatusWindow(std::optional<QRect>& shown) {
        std::optional<QRect> status;
        launchToTheStatusWindow(status);
        ASSERT_FALSE(HasFatalFailure());
        click(status->center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = panel()).has_value(); }, 10000));
    }

    // The launch of a first run brings up the settings window; it is closed, so the desktop lies beneath
    // the panel and the bubble.
    void closeFirstRunSettings() {
        const QString title = QStringLiteral("Ajustes de Tavrilon");
        ASSERT_TRUE(QTest::qWaitFor([&] { return closeWindow(title); }, 15000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewable(title); }, 5000));
    }

    // The whole frame of the program's window with that title, the window manager's decorations included:
    // the child of the root window that holds it.
    std::optional<QRect> decoratedFrame(const QString& title) {
        for (const xcb_window_t child : childrenOf(XCB_NONE)) {
            if (textProperty(child, "_NET_WM_NAME") == title || viewable(title, child)) {
                return frameOf(child);
            }
        }
        return std::nullopt;
    }

    bool viewable(const QString& title, xcb_window_t parent = XCB_NONE) {
        for (const xcb_window_t child : childrenOf(parent)) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, child), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            if (textProperty(child, "_NET_WM_NAME") == title || viewable(title, child)) {
                return true;
            }
        }
        return false;
    }

    QList<xcb_window_t> windowIdsAt(const QRect& frame, xcb_window_t parent = XCB_NONE) {
        QList<xcb_window_t> ids;
        for (const xcb_window_t child : childrenOf(parent)) {
            if (textProperty(child, "_NET_WM_NAME") == QLatin1String("Tavrilon")) {
                Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
                    m_x, xcb_translate_coordinates(m_x, child, m_root, 0, 0), nullptr));
                if (origin && QPoint(origin->dst_x, origin->dst_y) == frame.topLeft()) {
                    ids << child;
                }
            }
            ids << windowIdsAt(frame, child);
        }
        return ids;
    }

    void click(const QPoint& at) {
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
    }

    // The session signal that asks the program for a reminder at once; sent until a bubble shows, as a
    // signal is fire-and-forget.
    std::optional<QRect> askForReminder() {
        std::optional<QRect> shown;
        const bool came = QTest::qWaitFor(
            [&] {
                m_sender->send(QDBusMessage::createSignal(QStringLiteral("/io/tavrilon/Tavrilon"),
                                                          QStringLiteral("io.tavrilon.Tavrilon"),
                                                          QStringLiteral("testReminder")));
                QTest::qWait(200);
                shown = bubble();
                return shown.has_value();
            },
            15000);
        return came ? shown : std::nullopt;
    }

    // The status window's top right corner where the program puts it: 8 in from the screen's corner.
    QPoint expectedTopRight() {
        const xcb_screen_t* setup = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        return QPoint(setup->width_in_pixels - 1 - 8, 8);
    }

    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_root = XCB_NONE;
    QTemporaryFile m_config;
    std::unique_ptr<QDBusConnection> m_sender;
    QProcessEnvironment m_environment;
    QProcess m_windowManager;
    QProcess m_compositor;
    QProcess m_tray;
    QProcess* m_app = nullptr;
};

TEST_F(DesktopTest, UnderOpenboxWithoutATrayEverythingHangsFromTheTopRightCornerAndCornersShowTheDesktop) {
    startOpenbox();
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    launch();
    ASSERT_FALSE(HasFatalFailure());

    // The window manager put the status window at the top left corner; the program put it back.
    std::optional<QRect> status;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            status = statusWindow();
            return status && status->topRight() == expectedTopRight();
        },
        15000))
        << (status ? status->x() : -1) << "," << (status ? status->y() : -1);
    closeFirstRunSettings();
    ASSERT_FALSE(HasFatalFailure());

    // A click opens the panel under it, at the right end of the screen, its top 2 below the window.
    click(status->center());
    std::optional<QRect> shownPanel;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shownPanel = panel();
            return shownPanel && shownPanel->top() == status->bottom() + 1 + 2;
        },
        10000))
        << (shownPanel ? shownPanel->x() : -1) << "," << (shownPanel ? shownPanel->y() : -1);
    EXPECT_EQ(shownPanel->right(), expectedTopRight().x() + 8 - 8);
    // Without a compositor the corners show the desktop, not black.
    expectCornersShowTheDesktop(*shownPanel, QStringLiteral("desktop-openbox-panel.png"));
    EXPECT_TRUE(isShaped(*shownPanel));

    // Return starts the selected task and closes the panel: the title grows, leftwards from the corner.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            status = statusWindow();
            return status && status->width() > 150 && status->topRight() == expectedTopRight() && !panel();
        },
        10000))
        << (status ? status->x() : -1) << "," << (status ? status->y() : -1) << " "
        << (status ? status->width() : -1);
    ASSERT_TRUE(status);
    EXPECT_GE(status->left(), 0);

    // The reminder bubble hangs under it too, its corners the desktop's.
    const std::optional<QRect> shownBubble = askForReminder();
    ASSERT_TRUE(shownBubble);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bubble() && bubble()->top() == status->bottom() + 1 + 2; }, 5000))
        << bubble()->x() << "," << bubble()->y();
    EXPECT_LE(bubble()->right(), expectedTopRight().x());
    EXPECT_GT(bubble()->right(), expectedTopRight().x() - 40);
    expectCornersShowTheDesktop(*bubble(), QStringLiteral("desktop-openbox-bubble.png"));
}

TEST_F(DesktopTest, WithACompositorThePanelKeepsItsSeeThroughCornersUnshaped) {
    startCompositor();
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    std::optional<QRect> shownPanel;
    openPanelFromTheStatusWindow(shownPanel);
    ASSERT_FALSE(HasFatalFailure());
    expectCornersShowTheDesktop(*shownPanel, QStringLiteral("desktop-composited-panel.png"));
    EXPECT_FALSE(isShaped(*shownPanel));
}

TEST_F(DesktopTest, WithoutACompositorThePanelsAndTheBubblesCornersShowTheDesktopNotBlack) {
    std::optional<QRect> shownPanel;
    openPanelFromTheStatusWindow(shownPanel);
    ASSERT_FALSE(HasFatalFailure());
    expectCornersShowTheDesktop(*shownPanel, QStringLiteral("desktop-bare-panel.png"));
    EXPECT_TRUE(isShaped(*shownPanel));

    // Escape closes the panel; the reminder bubble comes up in its place.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel(); }, 5000));
    const std::optional<QRect> shownBubble = askForReminder();
    ASSERT_TRUE(shownBubble);
    expectCornersShowTheDesktop(*shownBubble, QStringLiteral("desktop-bare-bubble.png"));
    EXPECT_TRUE(isShaped(*shownBubble));
}

// The user is typing in another application's window when a reminder comes: the bubble fades in over it
// and the keyboard stays where it was, under a window manager that gives new windows the focus and with a
// compositor blending the fade. Only a nudge gives the bubble the keyboard.
TEST_F(DesktopTest, AReminderComingWithAFadeLeavesTheKeyboardInTheWindowTheUserTypesIn) {
    startOpenbox(false);
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    startCompositor();
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    std::optional<QRect> status;
    launchToTheStatusWindow(status);
    ASSERT_FALSE(HasFatalFailure());

    // Another application's window, given the keyboard.
    const xcb_window_t editor = xcb_generate_id(m_x);
    const quint32 white = 0xffffff;
    xcb_create_window(m_x, XCB_COPY_FROM_PARENT, editor, m_root, 100, 300, 400, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &white);
    xcb_map_window(m_x, editor);
    xcb_flush(m_x);
    const auto focused = [&] {
        Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
        return focus ? focus->focus : xcb_window_t(XCB_NONE);
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            xcb_set_input_focus(m_x, XCB_INPUT_FOCUS_POINTER_ROOT, editor, XCB_CURRENT_TIME);
            xcb_flush(m_x);
            QTest::qWait(100);
            return focused() == editor;
        },
        10000));

    const std::optional<QRect> shownBubble = askForReminder();
    ASSERT_TRUE(shownBubble);
    // Long enough for the fade and for the window manager to have handled the new window.
    QTest::qWait(1000);
    EXPECT_EQ(focused(), editor) << "the bubble took the keyboard";

    // A click on the status item while the reminder waits shakes the bubble, which then takes the keyboard.
    click(status->center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowIdsAt(*bubble()).contains(focused()); }, 5000))
        << focused();
}

TEST_F(DesktopTest, OnAWaylandDesktopWithXwaylandItRunsOnX11AndWithoutAnyDisplayItSaysSo) {
    // A Wayland session whose compositor also runs an X server: the status window comes up on X11.
    m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-tavrilon-test"));
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusWindow().has_value(); }, 15000));
    m_app->kill();
    m_app->waitForFinished(5000);

    // Neither X11 nor Wayland: a word in Spanish and an orderly exit, not Qt's abort.
    m_environment.remove(QStringLiteral("DISPLAY"));
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_app->waitForFinished(15000));
    EXPECT_EQ(m_app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app->exitCode(), 1);
    EXPECT_TRUE(m_app->readAll().contains("Tavrilon no puede abrirse"));
}

TEST_F(DesktopTest, WithABottomPanelTheLaunchNoticeStandsAboveThePanelsTrayEndBeforeAnyClick) {
    // A bottom panel 30 high over the whole width.
    const QSize size = screenSize();
    FakeStatusNotifierHost host(m_bus.address());
    launchBesideADock(QRect(0, size.height() - 30, size.width(), 30),
                      {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, static_cast<quint32>(size.width() - 1)},
                      QRect(0, 0, size.width(), size.height() - 30), host);
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());

    // Above the panel's right end, pointing down at it, 8 in from the screen's side: not at the top.
    const int panelTop = size.height() - 30;
    const std::optional<QRect> notice =
        launchNotice([&](const QRect& frame) { return frame.bottom() == panelTop - 3; });
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->bottom(), panelTop - 3) << notice->y();
    EXPECT_EQ(notice->right(), size.width() - 1 - 8);
    QImage shot = screen();
    shot.save(
        QDir(tavril::testing::screenshotDir()).filePath(QStringLiteral("desktop-bottom-panel-notice.png")));
}

TEST_F(DesktopTest, WithALeftPanelTheLaunchNoticeStandsBesideItsTrayEndBeforeAnyClick) {
    // A panel 48 wide down the whole left side (LXQt's and KDE's can stand there).
    const QSize size = screenSize();
    FakeStatusNotifierHost host(m_bus.address());
    launchBesideADock(QRect(0, 0, 48, size.height()),
                      {48, 0, 0, 0, 0, static_cast<quint32>(size.height() - 1), 0, 0, 0, 0, 0, 0},
                      QRect(48, 0, size.width() - 48, size.height()), host);
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());

    // Beside the panel's bottom end, its arrow pointing left at it, 2 from the panel and 8 above the
    // screen's bottom edge: neither at the top right nor over the panel.
    const std::optional<QRect> notice =
        launchNotice([&](const QRect& frame) { return frame.left() == 48 + 2; });
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->left(), 48 + 2) << notice->x() << "," << notice->y();
    EXPECT_EQ(notice->bottom(), size.height() - 1 - 8);
    QImage shot = screen();
    shot.save(
        QDir(tavril::testing::screenshotDir()).filePath(QStringLiteral("desktop-left-panel-notice.png")));
}

TEST_F(DesktopTest, UnderAnXEmbedTrayTheLaunchNoticeHangsFromTheIconOnceTheTrayTookItIn) {
    startOpenbox(false);
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    // trayer at the middle of the bottom edge, keeping its strip: neither the top left corner where Qt
    // reports the icon before the tray takes it in, nor the bottom right corner where a bubble goes when
    // nothing is known.
    if (!start(m_tray, QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                QStringLiteral("center"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                QStringLiteral("--SetPartialStrut"), QStringLiteral("true"), QStringLiteral("--widthtype"),
                QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                QStringLiteral("--transparent"), QStringLiteral("false")})) {
        GTEST_SKIP() << "trayer is not installed (scripts/install-deps.sh installs it)";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectionOwned("_NET_SYSTEM_TRAY_S0"); }, 15000));
    ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), kUnreadableHistory));
    launch();
    ASSERT_FALSE(HasFatalFailure());

    // Above the icon in the middle of the bottom edge, its arrow down at the icon.
    const QSize size = screenSize();
    const int trayTop = size.height() - 24;
    const int middle = size.width() / 2;
    const std::optional<QRect> notice = launchNotice([&](const QRect& frame) {
        return frame.bottom() == trayTop - 3 && std::abs(frame.center().x() - middle) <= 12;
    });
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->bottom(), trayTop - 3) << notice->x() << "," << notice->y();
    EXPECT_LE(std::abs(notice->center().x() - middle), 12) << notice->x() << "," << notice->y();
    QImage shot = screen();
    shot.save(QDir(tavril::testing::screenshotDir()).filePath(QStringLiteral("desktop-xembed-notice.png")));
}

TEST_F(DesktopTest, TheStatusWindowAsksForItsOwnFixedSizeAndIsDrawnWholeAfterTheDesktopResizesIt) {
    std::optional<QRect> status;
    launchToTheStatusWindow(status);
    ASSERT_FALSE(HasFatalFailure());
    const QList<xcb_window_t> ids = windowIdsAt(*status);
    ASSERT_EQ(ids.size(), 1);
    // Smallest and largest the same: a tiling compositor (sway) floats such a window at its size.
    EXPECT_EQ(sizeBounds(ids.first()), std::pair(status->size(), status->size()));
    EXPECT_FALSE(outsideTheWindowManager(ids.first()));

    // The desktop makes it three times as high (sway's smallest floating height is 50): the title is drawn
    // again in the middle of the whole window, once, with no copy left where it stood before.
    const QSize taller(status->width(), status->height() * 3);
    ASSERT_TRUE(xdotool({QStringLiteral("windowsize"), QString::number(ids.first()),
                         QString::number(taller.width()), QString::number(taller.height())}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            status = frameOf(ids.first());
            return status->size() == taller;
        },
        5000));
    QImage shot;
    (void)QTest::qWaitFor(
        [&] {
            shot = screen();
            return inkedBands(shot, *status) == 1;
        },
        3000);
    shot.copy(*status).save(
        QDir(tavril::testing::screenshotDir()).filePath(QStringLiteral("desktop-status-window-resized.png")));
    EXPECT_EQ(inkedBands(shot, *status), 1);
}

TEST_F(DesktopTest, OnXwaylandTheStatusWindowPlacesItselfAtTheTopRightOutsideTheCompositorsHands) {
    // Inside a Wayland session the X server is the compositor's Xwayland, and the compositor manages the X11
    // windows: sway would centre the status window and make it taller.
    m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-tavrilon-test"));
    startOpenbox(false);
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    ASSERT_TRUE(m_home.writeData(QStringLiteral("entries.json"), kUnreadableHistory));
    launch();
    ASSERT_FALSE(HasFatalFailure());
    std::optional<QRect> status;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (status = statusWindow()).has_value() && status->topRight() == expectedTopRight(); },
        15000));
    const QList<xcb_window_t> ids = windowIdsAt(*status);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_TRUE(outsideTheWindowManager(ids.first()));
    EXPECT_EQ(sizeBounds(ids.first()), std::pair(status->size(), status->size()));

    // The launch notice too: under the status window, where the compositor would not have put it.
    const std::optional<QRect> notice =
        launchNotice([&](const QRect& frame) { return frame.top() == status->bottom() + 1 + 2; });
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->top(), status->bottom() + 1 + 2);
    const QList<xcb_window_t> noticeIds = windowIdsAt(*notice);
    ASSERT_EQ(noticeIds.size(), 1);
    EXPECT_TRUE(outsideTheWindowManager(noticeIds.first()));
}

TEST_F(DesktopTest, NativelyOnWestonTheFirstRunsSettingsWindowComesUpWithItsTextFields) {
    // Weston without Xwayland: Qt's Wayland platform is the only one, and its own input context would end
    // the process as soon as a text field is made (weston's headless seat has no keyboard).
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty() ||
        !tavril::DisplaySituation::of(m_environment).platformPlugins.contains(QStringLiteral("wayland"))) {
        GTEST_SKIP() << "weston or Qt's Wayland platform (qt6-wayland) is not installed";
    }
    const QString runtime = m_environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    ASSERT_FALSE(runtime.isEmpty());
    const QString socket = QStringLiteral("tavrilon-weston");
    ASSERT_TRUE(start(m_compositor, QStringLiteral("weston"),
                      {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                       QStringLiteral("--no-config")}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(runtime + QLatin1Char('/') + socket); }, 15000));
    m_environment.remove(QStringLiteral("DISPLAY"));
    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // Qt says which items it draws: a text field drawn means the window holding it was built.
    m_environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.quick.dirty=true"));
    launch();
    ASSERT_FALSE(HasFatalFailure());
    QByteArray output;
    const bool drawn = QTest::qWaitFor(
        [&] {
            output += m_app->readAll();
            return output.contains("QQuickTextField") || m_app->state() == QProcess::NotRunning;
        },
        20000);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(output.contains("QQuickTextField"));
    EXPECT_EQ(m_app->state(), QProcess::Running) << "exit code " << m_app->exitCode();
    EXPECT_TRUE(output.contains("Tavrilon se abre en Wayland"));
}

TEST_F(DesktopTest, OnAWorkAreaSmallerThanEachWindowTheSettingsAndTheReportsOpenWithinItFramesIncluded) {
    // A bottom panel 150 high leaves 800x450: less than the settings window and its minimum height, less
    // than the reports window each way.
    const QSize size = screenSize();
    addDock(QRect(0, size.height() - 150, size.width(), 150),
            {0, 0, 0, 150, 0, 0, 0, 0, 0, 0, 0, static_cast<quint32>(size.width() - 1)});
    startOpenbox(false);
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    const QRect free(0, 0, size.width(), size.height() - 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workArea() == free; }, 10000));
    launch();
    ASSERT_FALSE(HasFatalFailure());

    std::optional<QRect> frame;
    const auto opensWithin = [&](const QString& title) {
        return QTest::qWaitFor(
            [&] {
                frame = viewable(title) ? decoratedFrame(title) : std::nullopt;
                return frame && free.contains(*frame);
            },
            15000);
    };
    const auto describe = [&] {
        return frame ? QStringLiteral("%1,%2 %3x%4")
                           .arg(frame->x())
                           .arg(frame->y())
                           .arg(frame->width())
                           .arg(frame->height())
                           .toStdString()
                     : std::string("not shown");
    };
    // The first run's settings window.
    EXPECT_TRUE(opensWithin(QStringLiteral("Ajustes de Tavrilon"))) << describe();
    closeFirstRunSettings();
    ASSERT_FALSE(HasFatalFailure());

    // The reports window, from the panel: it takes the whole work area, its page laid out in it.
    std::optional<QRect> status;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (status = statusWindow()).has_value(); }, 15000));
    click(status->center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().has_value(); }, 10000));
    // The window system's title carries the program's name.
    const QString reports = QStringLiteral("Informes — Tavrilon");
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+r")}));
    EXPECT_TRUE(opensWithin(reports)) << describe();
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->width(), size.width() - 8);
    EXPECT_GE(frame->height(), free.height() - 8);
    // Drawn, the panel gone.
    QImage shot;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shot = screen();
            return !panel() && rgb(shot, frame->center().x(), frame->center().y()) != desktopColour;
        },
        10000));
    shot.save(QDir(tavril::testing::screenshotDir())
                  .filePath(QStringLiteral("desktop-small-work-area-reports.png")));
}
