#pragma once

#include "features/statusitem/StatusItemDrawing.h"
#include "features/statusitem/StatusItemTitle.h"

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>
#include <QWindow>

#include <optional>

namespace tavril {

// The status item in the desktop's system tray: an icon drawn at run time (the symbol and the environment's
// dot) and a tooltip with the title line and the title's tooltip lines. A left click is reported as
// clicked(); a right click or a Ctrl+left click as a context-menu request at the pointer, so whoever listens
// decides whether a menu may open.
class StatusItemTrayView final : public QObject {
    Q_OBJECT
public:
    explicit StatusItemTrayView(StatusItemLook look, QObject* parent = nullptr);
    ~StatusItemTrayView() override;

    void setSymbol(const QString& symbol);
    void setTitle(const StatusTitle& title);
    void show();
    void hide() { m_tray.hide(); }

    QSystemTrayIcon& trayIcon() { return m_tray; }
    // The menu popped up on a context-menu request; filled by whoever handles aboutToShow.
    QMenu& contextMenu() { return m_menu; }
    QString toolTip() const { return m_tray.toolTip(); }
    // The icon as last drawn, at one size.
    QImage iconImage(int size) const;
    // Where the tray shows the icon; empty until the tray has taken the icon in, and where the tray does
    // not tell. An XEmbed tray takes the icon's window into its own some milliseconds after it is shown;
    // until then Qt reports the window where it was made, at the screen's top left corner, which is not
    // where the icon will be.
    QRect geometry() const { return m_placed; }

    // How many times the tooltip was changed.
    int toolTipUpdates() const { return m_toolTipUpdates; }

    // The tooltip for a title: its heading (the elapsed time to the minute and the task's name while one
    // runs), then its other lines. XEmbed trays show no text beside the icon, so this is where the running
    // time is read.
    static QString toolTipFor(const StatusTitle& title);

signals:
    void clicked(const QPoint& globalPosition);
    void contextMenuRequested(const QPoint& globalPosition);
    // The icon's place in the tray became known, changed, or was lost (the tray went away).
    void geometryChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchIconWindow();
    void checkPlaced();
    void redrawIcon();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    StatusItemLook m_look;
    QSystemTrayIcon m_tray;
    QMenu m_menu;
    StatusIconFace m_face;
    // The native window Qt shows the icon in, while there is one.
    QPointer<QWindow> m_iconWindow;
    QRect m_placed;
    int m_toolTipUpdates = 0;
};

} // namespace tavril
