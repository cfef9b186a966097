#pragma once

#include "features/statusitem/StatusItemDrawing.h"
#include "features/statusitem/StatusItemTitle.h"

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tavril {

// The status item where the desktop has no system tray: a small frameless window that stays above the
// others, draws the whole title (symbol, dot, clock, name) and takes the clicks. It starts in the top right
// corner of the screen, keeps its top right corner where it was placed when the title grows or shrinks
// (whatever the window manager did with its first position), and can be dragged elsewhere. It never takes
// the keyboard focus.
class WindowPlacementKeeper;

class StatusItemWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 4;
    // The distance from the screen's corner at start.
    static constexpr int screenMargin = 8;

    explicit StatusItemWindow(StatusItemLook look, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTitle(const StatusTitle& title);
    const StatusTitle& title() const { return m_title; }
    // The menu popped up on a context-menu request; filled by whoever handles aboutToShow. Made at first use:
    // a menu is a widget tree with its style, memory held all day for a click most sessions never make.
    QMenu& contextMenu();
    // Runs once on the context menu when it is made.
    void setContextMenuPreparer(std::function<void(QMenu&)> prepare) { m_prepareMenu = std::move(prepare); }
    // Places the window in the top right corner of its screen's free area.
    void placeAtScreenCorner();
    // Places the window's top right corner there, when the window then lies wholly on a screen's free area
    // (a screen since removed must not hide it); returns whether it moved.
    bool placeWithTopRightAt(const QPoint& topRight);
    // Where the window's top right corner belongs: where it was placed or dragged to; nothing before either.
    std::optional<QPoint> wantedTopRight() const { return m_topRight; }

    QSize sizeHint() const override;

signals:
    // A left click (press and release without dragging).
    void clicked(const QPoint& globalPosition);
    // The user dragged the window to a new place.
    void dragged();
    // A right click, or a left click with Ctrl held.
    void contextMenuRequested(const QPoint& globalPosition);
    // The window moved or changed size (its title grew or shrank, or it was dragged).
    void frameChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refit();
    // Moves the window and tells the keeper that this is where it belongs.
    void placeAt(const QRect& frame);

    StatusItemLook m_look;
    StatusTitle m_title;
    std::unique_ptr<QMenu> m_menu;
    std::function<void(QMenu&)> m_prepareMenu;
    QFont m_font;
    bool m_digitsShareOneWidth = false;
    mutable QString m_measuredKey;
    mutable QSize m_measured;
    std::optional<QPoint> m_pressAt;
    QPoint m_pressWindowPos;
    bool m_dragging = false;
    std::optional<QPoint> m_topRight;
    // Made with the window's first showing; owned by its native window, which Qt may make anew.
    QPointer<WindowPlacementKeeper> m_keeper;
};

} // namespace tavril
