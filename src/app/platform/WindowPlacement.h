#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWindow>

#include <functional>
#include <optional>

namespace tavril {

// Some window managers put a window they map where they like rather than where it asked to be (openbox
// with a placement rule, or one that ignores the first position of a window without decorations). A floating
// window of ours that belongs at one place (the status window in the screen's corner, the panel and the
// bubble under the status item) is placed again once mapped: from each showing until the window is seen,
// exposed, where it was asked to be, a position the program did not ask for is corrected, a few times at
// most, so that a manager that insists wins rather than the two moving the window back and forth for ever.
class WindowPlacementKeeper final : public QObject {
public:
    static constexpr int maxCorrections = 3;

    // `moveTo` puts the window's top left corner at a point (the window's own move, so a widget's geometry
    // stays in step); by default the QWindow is moved.
    explicit WindowPlacementKeeper(QWindow& window, std::function<void(QPoint)> moveTo = {});

    // Where the program put the window's top left corner last; it moves the window there itself.
    void expect(QPoint topLeft);
    std::optional<QPoint> expected() const { return m_expected; }
    // Whether the window stands where it was asked to be since its last showing.
    bool isSettled() const { return m_settled; }
    // How many times the window was put back since its last showing.
    int corrections() const { return m_corrections; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    QPointer<QWindow> m_window;
    std::function<void(QPoint)> m_moveTo;
    std::optional<QPoint> m_expected;
    bool m_settled = false;
    int m_corrections = 0;
};

// The side of a screen a desktop panel stands against.
enum class ScreenEdge { top, bottom, left, right };

// A screen as Qt knows it: its whole rectangle and the part the desktop's panels leave free (its available
// geometry, which on X11 follows the window manager's _NET_WORKAREA).
struct ScreenArea {
    QRect geometry;
    QRect available;
};

// A strip of the screen a panel keeps for itself (its strut), in the X root window's coordinates.
struct ReservedStrip {
    ScreenEdge edge = ScreenEdge::top;
    QRect area;
    bool operator==(const ReservedStrip&) const = default;
};

// Where whatever hangs from the status item goes while the desktop has not told where the item is (a
// StatusNotifierItem panel says nothing until it is clicked; an XEmbed tray takes the icon in a moment
// after it is shown): against the desktop's panel, which holds the tray, at the end where trays sit.
struct PanelCorner {
    // A small rectangle in the panel's strip to hang from; at the top right of the free area when no panel
    // was found.
    QRect anchor;
    // The edge the panel stands against; nothing when no screen keeps a strip.
    std::optional<ScreenEdge> edge;
    // Whether a bubble hung from the anchor stands under it, its arrow pointing up (a top panel, or none),
    // rather than above it pointing down (a bottom panel) or beside it pointing sideways (a side panel).
    bool arrowUp = true;
    // The screen (an index into the list given) the anchor is on.
    int screen = 0;
    bool operator==(const PanelCorner&) const = default;
};

namespace DesktopPanels {

// The width of the corner anchor and its distance from the screen's side.
inline constexpr int anchorWidth = 40;
inline constexpr int sideMargin = 8;

// The panel corner for a set of screens (the primary one named) and the strips the desktop's docks keep.
// The strips tell which screen and edge hold a panel; where none is known, the difference between a
// screen's geometry and its available part does (Qt leaves that difference out on a setup of several
// screens, where only the strips tell). Of several panels the primary screen's wins, then the top one, the
// bottom one, the right one and the left one, in that order: trays live in the top panel of desktops that
// have two. On a horizontal panel the anchor is its right end, where trays sit; on a vertical one its bottom
// end, beside which the bubble stands in the free area's bottom corner, its arrow pointing sideways at it.
PanelCorner panelCorner(const QList<ScreenArea>& screens, int primary, const QList<ReservedStrip>& strips);

// The part of a screen no panel keeps: its available geometry less the strips that lie on it.
QRect freeArea(const ScreenArea& screen, const QList<ReservedStrip>& strips);

// The strips one window keeps, from its _NET_WM_STRUT_PARTIAL (12 values) or _NET_WM_STRUT (4 values: each
// strip the root window's whole side), for a root window of that size.
QList<ReservedStrip> stripsOfStrut(const QList<quint32>& strut, const QSize& root);

// The strips the mapped windows of the application's X display keep; nothing off X11.
QList<ReservedStrip> reservedStrips();
// The panel corner of the desktop as it is now.
PanelCorner currentPanelCorner();
// The free area of the screen holding the point, as it is now (the primary screen's when none holds it).
QRect currentFreeArea(const QPoint& at);
// Whether the application runs on X11 inside a Wayland session (Xwayland): the compositor manages the X11
// windows there and places floating ones itself (sway centres them and grows them to its smallest floating
// size, whatever they asked for). A window that must stand at a place of its own (the status window, the
// bubble) stays out of its hands there.
bool onCompositorsX11();
// Whether an X11 window of ours now stands inside another client's window (an XEmbed tray took it in):
// its parent is not the root window. False off X11.
bool embeddedInAnotherWindow(const QWindow& window);

} // namespace DesktopPanels

} // namespace tavril
