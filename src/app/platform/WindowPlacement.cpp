/*
 * Helps put windows in the right place on the desktop, in two independent parts.
 * WindowPlacementKeeper watches one window after it is shown and moves it back to an expected
 * position, a limited number of times. DesktopPanels finds the strips that panels reserve:
 * reservedStrips() reads them from X11 windows, and panelCorner() and freeArea() turn strips and
 * screen rectangles into an anchor or a usable area. Those two work on plain data, while
 * currentPanelCorner() and currentFreeArea() feed them the live desktop.
 */
#include "platform/WindowPlacement.h"

#include "platform/X11Session.h"
#include <QEvent>

#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>

#include <xcb/xcb.h>

namespace tavril {

WindowPlacementKeeper::WindowPlacementKeeper(QWindow& window, std::function<void(QPoint)> moveTo)
    : QObject(&window)
    , m_window(&window)
    , m_moveTo(std::move(moveTo)) {
    if (!m_moveTo) {
        m_moveTo = [this](QPoint at) {
            if (m_window) {
                m_window->setPosition(at);
            }
        };
    }
    // Exposure reaches a QWindow only as an event, not as a signal, hence the filter beside the
    // connections.
    window.installEventFilter(this);
    connect(&window, &QWindow::xChanged, this, &WindowPlacementKeeper::check);
    connect(&window, &QWindow::yChanged, this, &WindowPlacementKeeper::check);
    connect(&window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible) {
            // A new mapping: the manager places the window anew.
            m_settled = false;
            // The expected position is kept, so each new showing is held to the same place with a
            // full set of corrections.
            m_corrections = 0;
        }
    });
}

// Only stores the target. Once a placement has settled, a new target has no effect until the
// window is shown again, so call this before showing it.
void WindowPlacementKeeper::expect(QPoint topLeft) {
    m_expected = topLeft;
}

bool WindowPlacementKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Expose) {
        check();
    }
    // The event is only observed; returning true would keep it from the window.
    return false;
}

void WindowPlacementKeeper::check() {
    if (!m_window || !m_window->isVisible() || !m_expected || m_settled) {
        return;
    }
    if (m_window->position() == *m_expected) {
        // A match before exposure may be just the position asked for, so it does not settle
        // anything. A match while exposed ends the watch, which leaves later moves by the user
        // alone.
        m_settled = m_window->isExposed();
        return;
    }
    // Until it is mapped, the position Qt reports is the one asked for or an echo of an earlier one.
    if (!m_window->isExposed() && m_corrections == 0) {
        return;
    }
    if (m_corrections >= maxCorrections) {
        // Gives up until the next showing, so that a window manager insisting on its own place is
        // not fought without end.
        m_settled = true;
        return;
    }
    // Counted before the move: a mover that changes the position at once re-enters check() through
    // xChanged or yChanged, and the limit must already include this attempt.
    ++m_corrections;
    m_moveTo(*m_expected);
}

namespace DesktopPanels {
namespace {

// The part of a reserved strip that lies on one screen; the screen is an index into the caller's
// list.
struct Candidate {
    int screen = 0;
    ScreenEdge edge = ScreenEdge::top;
    QRect strip;
};

// The order of preference between edges on the same screen, where the lowest rank wins.
int edgeRank(ScreenEdge edge) {
    switch (edge) {
    case ScreenEdge::top:
        return 0;
    case ScreenEdge::bottom:
        return 1;
    case ScreenEdge::right:
        return 2;
    case ScreenEdge::left:
        return 3;
    }
    return 4;
}

// The strips on each screen: from the docks' struts where any is known, else from what the available
// geometry leaves out.
QList<Candidate> candidatesOf(const QList<ScreenArea>& screens, const QList<ReservedStrip>& strips) {
    QList<Candidate> found;
    for (int i = 0; i < screens.size(); ++i) {
        for (const ReservedStrip& strip : strips) {
            // A strip that crosses two screens yields a candidate for each, cut to that screen.
            const QRect onScreen = strip.area.intersected(screens.at(i).geometry);
            if (!onScreen.isEmpty()) {
                found.append({i, strip.edge, onScreen});
            }
        }
    }
    // All or nothing: one known strip on any screen switches off the guess from available geometry
    // for all of them.
    if (!found.isEmpty()) {
        return found;
    }
    for (int i = 0; i < screens.size(); ++i) {
        const QRect g = screens.at(i).geometry;
        const QRect a = screens.at(i).available;
        // Requiring the available area to lie inside the screen keeps the differences below
        // meaningful.
        if (!a.isValid() || a.isEmpty() || !g.contains(a)) {
            continue;
        }
        if (a.top() > g.top()) {
            found.append({i, ScreenEdge::top, QRect(g.left(), g.top(), g.width(), a.top() - g.top())});
        }
        if (a.bottom() < g.bottom()) {
            // QRect's bottom() is the last row inside. With a screen ending at row 1079 and an
            // available area ending at 1039, the strip starts at 1040 and is 40 high.
            found.append(
                {i, ScreenEdge::bottom, QRect(g.left(), a.bottom() + 1, g.width(), g.bottom() - a.bottom())});
        }
        if (a.left() > g.left()) {
            found.append({i, ScreenEdge::left, QRect(g.left(), g.top(), a.left() - g.left(), g.height())});
        }
        if (a.right() < g.right()) {
            found.append(
                {i, ScreenEdge::right, QRect(a.right() + 1, g.top(), g.right() - a.right(), g.height())});
        }
    }
    return found;
}

// Moves each side of the free area inward past the strips on that screen. Taking the larger top or
// smaller bottom means a strip already left out changes nothing: rows 0 to 31 put the top at 32,
// and a top already at 32 stays. Strips that meet leave an empty rectangle.
QRect shrunkBy(QRect free, const QList<Candidate>& candidates, int screen) {
    for (const Candidate& c : candidates) {
        if (c.screen != screen) {
            continue;
        }
        switch (c.edge) {
        case ScreenEdge::top:
            free.setTop(std::max(free.top(), c.strip.bottom() + 1));
            break;
        case ScreenEdge::bottom:
            free.setBottom(std::min(free.bottom(), c.strip.top() - 1));
            break;
        case ScreenEdge::left:
            free.setLeft(std::max(free.left(), c.strip.right() + 1));
            break;
        case ScreenEdge::right:
            free.setRight(std::min(free.right(), c.strip.left() - 1));
            break;
        }
    }
    return free;
}

// xcb replies are allocated with malloc, so they must be released with free(), not delete.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Null when Qt does not run on X11 or there is no QGuiApplication. The connection belongs to Qt
// and must not be closed here.
xcb_connection_t* applicationConnection() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The 0 lets the server create a name it does not know yet, so XCB_NONE comes back only when the
// request fails. Waits for the answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<quint16>(name.size()), name.constData()),
        nullptr));
    return reply ? reply->atom : XCB_NONE;
}

QList<quint32> cardinals(xcb_get_property_reply_t* reply) {
    QList<quint32> values;
    // A property that is not set has no type and format 0, so it ends here as an empty list.
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL) {
        return values;
    }
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
    // The length is in bytes: 48 bytes are 12 values.
    values = QList<quint32>(data, data + xcb_get_property_value_length(reply) / 4);
    return values;
}

// The order of the returned list defines the screen indices used elsewhere; primary is the index
// in it, or 0 when no primary screen is found.
QList<ScreenArea> currentScreens(int& primary) {
    QList<ScreenArea> screens;
    primary = 0;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (QScreen* screen : all) {
        if (screen == QGuiApplication::primaryScreen()) {
            primary = static_cast<int>(screens.size());
        }
        screens.append({screen->geometry(), screen->availableGeometry()});
    }
    return screens;
}

} // namespace

// Chooses one reserved strip and lays the anchor at its far end, inset by sideMargin. Strips on
// the primary screen come first, then the preferred edge, then the one reaching furthest. Without
// screens the default corner is returned.
PanelCorner panelCorner(const QList<ScreenArea>& screens, int primary, const QList<ReservedStrip>& strips) {
    PanelCorner corner;
    if (screens.isEmpty()) {
        return corner;
    }
    // Comes after the empty test, since the clamp needs an upper bound of at least 0.
    primary = std::clamp(primary, 0, static_cast<int>(screens.size()) - 1);
    const QList<Candidate> candidates = candidatesOf(screens, strips);
    const auto chosen = std::min_element(
        candidates.begin(), candidates.end(), [primary](const Candidate& a, const Candidate& b) {
            const auto key = [primary](const Candidate& c) {
                // Two panels on one edge: the one reaching furthest
                // right or down, where trays sit.
                const int end = c.edge == ScreenEdge::top || c.edge == ScreenEdge::bottom ? c.strip.right()
                                                                                          : c.strip.bottom();
                // Tuples compare from left to right and false sorts before true, so a bottom strip
                // on the primary screen beats a top strip elsewhere. The minus makes the furthest
                // end the smallest: -1919 comes before -959.
                return std::tuple(c.screen != primary, edgeRank(c.edge), -end);
            };
            return key(a) < key(b);
        });
    if (chosen == candidates.end()) {
        // No strip anywhere: a one-row anchor at the top right of the usable area takes its place.
        const QRect free = screens.at(primary).available.isEmpty() ? screens.at(primary).geometry
                                                                   : screens.at(primary).available;
        // right() is inclusive, so the +1 makes the anchor's last column fall exactly sideMargin
        // short of it.
        corner.anchor = QRect(free.right() - sideMargin - anchorWidth + 1, free.top(), anchorWidth, 1);
        corner.screen = primary;
        return corner;
    }
    const ScreenArea& area = screens.at(chosen->screen);
    const QRect available = area.available.isEmpty() ? area.geometry : area.available;
    // The available geometry may still include a strip known from a strut, so the candidates are
    // taken off as well.
    const QRect free = shrunkBy(available.intersected(area.geometry), candidates, chosen->screen);
    const QRect strip = chosen->strip;
    corner.edge = chosen->edge;
    corner.screen = chosen->screen;
    switch (chosen->edge) {
    case ScreenEdge::top:
    case ScreenEdge::bottom: {
        // The nearer end wins: a bar ending at column 1500 on a screen free up to 1919 gives 1500,
        // and a panel on the right edge limits a full-width bar.
        const int right = std::min(free.right(), strip.right());
        corner.anchor = QRect(right - sideMargin - anchorWidth + 1, strip.top(), anchorWidth, strip.height());
        corner.arrowUp = chosen->edge == ScreenEdge::top;
        break;
    }
    case ScreenEdge::left:
    case ScreenEdge::right:
        // The panel's bottom end, just under the free area's bottom row.
        corner.anchor = QRect(strip.left(), free.bottom(), strip.width(), 1);
        corner.arrowUp = false;
        break;
    }
    return corner;
}

QRect freeArea(const ScreenArea& screen, const QList<ReservedStrip>& strips) {
    QList<Candidate> onScreen;
    for (const ReservedStrip& strip : strips) {
        const QRect part = strip.area.intersected(screen.geometry);
        if (!part.isEmpty()) {
            // With a single screen the index 0 only has to match the one passed to shrunkBy()
            // below.
            onScreen.append({0, strip.edge, part});
        }
    }
    // An empty available area counts as unknown, and the whole screen is used.
    const QRect available = screen.available.isEmpty() ? screen.geometry : screen.available;
    return shrunkBy(available.intersected(screen.geometry), onScreen, 0);
}

// Turns the thicknesses for left, right, top and bottom, then a start and end for each, into
// rectangles on the root window. On a root of 1920 by 1080, a bottom thickness of 40 without a
// span gives (0, 1040) with size 1920 by 40. Fewer than four values give nothing.
QList<ReservedStrip> stripsOfStrut(const QList<quint32>& strut, const QSize& root) {
    QList<ReservedStrip> strips;
    if (strut.size() < 4 || root.isEmpty()) {
        return strips;
    }
    const bool partial = strut.size() >= 12;
    const int w = root.width();
    const int h = root.height();
    // The span along the edge; an old four-value strut, a span left at zero or one that ends before it
    // starts is the whole side.
    const auto span = [&](int startIndex, int whole) {
        const quint32 from = partial ? strut.at(startIndex) : 0;
        const quint32 to = partial ? strut.at(startIndex + 1) : 0;
        if (to < from || (from == 0 && to == 0)) {
            return std::pair(0, whole);
        }
        // Both ends are inclusive and capped to the last row or column: 100 to 899 gives start 100
        // and length 800.
        const int start = static_cast<int>(std::min<quint32>(from, whole - 1));
        const int end = static_cast<int>(std::min<quint32>(to, whole - 1));
        return std::pair(start, end - start + 1);
    };
    const auto thickness = [&](int index, int whole) {
        // Capped while still unsigned, because a huge value cast to int first could turn negative.
        return static_cast<int>(std::min<quint32>(strut.at(index), whole));
    };
    if (const int left = thickness(0, w); left > 0) {
        const auto [y, length] = span(4, h);
        strips.append({ScreenEdge::left, QRect(0, y, left, length)});
    }
    if (const int right = thickness(1, w); right > 0) {
        const auto [y, length] = span(6, h);
        strips.append({ScreenEdge::right, QRect(w - right, y, right, length)});
    }
    if (const int top = thickness(2, h); top > 0) {
        const auto [x, length] = span(8, w);
        strips.append({ScreenEdge::top, QRect(x, 0, length, top)});
    }
    if (const int bottom = thickness(3, h); bottom > 0) {
        const auto [x, length] = span(10, w);
        strips.append({ScreenEdge::bottom, QRect(x, h - bottom, length, bottom)});
    }
    return strips;
}

QList<ReservedStrip> reservedStrips() {
    xcb_connection_t* connection = applicationConnection();
    if (!connection) {
        return {};
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) {
        return {};
    }
    // Interned once per connection: the names never change while the process runs.
    static xcb_connection_t* internedFor = nullptr;
    static xcb_atom_t clientList = XCB_NONE;
    static xcb_atom_t strutPartial = XCB_NONE;
    static xcb_atom_t strut = XCB_NONE;
    // These statics have no lock, so calls must stay on one thread.
    if (internedFor != connection) {
        clientList = internAtom(connection, "_NET_CLIENT_LIST");
        strutPartial = internAtom(connection, "_NET_WM_STRUT_PARTIAL");
        strut = internAtom(connection, "_NET_WM_STRUT");
        internedFor = connection;
    }
    // The window manager's list of the windows it manages; without a window manager, the root's children.
    QList<xcb_window_t> windows;
    // The length is counted in 32-bit units, so up to 4096 window ids are read.
    XcbReply<xcb_get_property_reply_t> listed(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, clientList, XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (listed && listed->format == 32 && xcb_get_property_value_length(listed.get()) > 0) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(listed.get()));
        windows = QList<xcb_window_t>(ids, ids + xcb_get_property_value_length(listed.get()) / 4);
    } else {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            windows = QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    // Every request first, then every answer: one round trip's wait for the lot.
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t partial;
        xcb_get_property_cookie_t whole;
    };
    QList<Asked> asked;
    asked.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        asked.append({xcb_get_window_attributes(connection, window),
                      xcb_get_property(connection, 0, window, strutPartial, XCB_ATOM_CARDINAL, 0, 12),
                      xcb_get_property(connection, 0, window, strut, XCB_ATOM_CARDINAL, 0, 4)});
    }
    const QSize root(screen->width_in_pixels, screen->height_in_pixels);
    QList<ReservedStrip> strips;
    for (const Asked& ask : asked) {
        // All three answers are collected before a window can be skipped, because an answer nobody
        // fetches stays queued in the connection. A window closed in the meantime yields null
        // attributes and is passed over.
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, ask.attributes, nullptr));
        XcbReply<xcb_get_property_reply_t> partial(xcb_get_property_reply(connection, ask.partial, nullptr));
        XcbReply<xcb_get_property_reply_t> whole(xcb_get_property_reply(connection, ask.whole, nullptr));
        // A panel that is hidden keeps nothing.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        QList<quint32> values = cardinals(partial.get());
        // The twelve-value form is preferred because it tells the span along the edge. A window
        // with neither property ends up with an empty list and adds no strip.
        if (values.size() < 12) {
            values = cardinals(whole.get());
        }
        strips.append(stripsOfStrut(values, root));
    }
    return strips;
}

PanelCorner currentPanelCorner() {
    int primary = 0;
    const QList<ScreenArea> screens = currentScreens(primary);
    return panelCorner(screens, primary, reservedStrips());
}

QRect currentFreeArea(const QPoint& at) {
    QScreen* screen = QGuiApplication::screenAt(at);
    // A point outside all screens, such as in a gap between monitors, falls back to the primary
    // one.
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return {};
    }
    return freeArea({screen->geometry(), screen->availableGeometry()}, reservedStrips());
}

// Both must hold: the application talks X11 while the environment describes a Wayland session,
// which is the case under XWayland.
bool onCompositorsX11() {
    return applicationConnection() && isWaylandSession(QProcessEnvironment::systemEnvironment());
}

bool embeddedInAnotherWindow(const QWindow& window) {
    xcb_connection_t* connection = applicationConnection();
    // handle() is tested before winId() is called, since winId() would create the native window as
    // a side effect.
    if (!connection || !window.handle()) {
        return false;
    }
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(
        connection, xcb_query_tree(connection, static_cast<xcb_window_t>(window.winId())), nullptr));
    // A window placed directly on the desktop has the root as its parent; a failed query counts as
    // not embedded.
    return tree && tree->parent != XCB_NONE && tree->parent != tree->root;
}

} // namespace DesktopPanels

} // namespace tavril
