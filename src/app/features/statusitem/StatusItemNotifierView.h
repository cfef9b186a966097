#pragma once

#include "features/statusitem/StatusItemDrawing.h"
#include "features/statusitem/StatusItemIconFiles.h"
#include "features/statusitem/StatusItemTitle.h"
#include "platform/StatusNotifierItem.h"

#include <QDBusConnection>
#include <QObject>
#include <QPoint>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tavril {

// The status item as a StatusNotifierItem of our own, for panels that speak that protocol: the icon is the
// tray icon's drawing (symbol and environment dot) as pixmaps and, for panels that draw only by name, as
// files named per look, the label beside it is the title's line (the
// clock and the name), and the tooltip is the title's tooltip, its first line as the heading. The menu is
// the context menu, published for the panel to draw. Panels that show no label (Xfce's tray, LXQt, KDE) show
// the running time in the tooltip, to the minute.
class StatusItemNotifierView final : public QObject {
    Q_OBJECT
public:
    // The sizes of the icon pixmaps; panels pick the one closest to their own.
    static constexpr std::array<int, 5> iconSizes{16, 22, 24, 32, 48};

    // The icon's files go to the default folder of StatusItemIconFiles.
    StatusItemNotifierView(QDBusConnection bus, StatusItemLook look, std::function<void(QMenu&)> fillMenu,
                           QObject* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTitle(const StatusTitle& title);

    StatusNotifierItem& item() { return m_item; }
    // Fills the menu again and tells the panel when it changed.
    void refreshMenu() { m_item.menu().refresh(); }
    // Where the panel last said the item was clicked; none before the first click that told.
    std::optional<QPoint> lastClick() const { return m_lastClick; }

    // The label for a title: its line while a task runs, nothing when idle (the dot is in the icon).
    static QString labelFor(const StatusTitle& title);
    // The widest form of a label, every digit a zero, so the room a panel keeps for the label changes
    // only when the clock gains a digit or the name changes, not every second.
    static QString guideFor(const QString& label);

signals:
    void clicked(const QPoint& globalPosition);
    void contextMenuRequested(const QPoint& globalPosition);

private:
    void redrawIcon();
    QList<QImage> iconImages(const QString& symbol) const;

    StatusItemLook m_look;
    StatusItemIconFiles m_files;
    StatusNotifierItem m_item;
    StatusIconFace m_face;
    std::optional<QPoint> m_lastClick;
};

} // namespace tavril
