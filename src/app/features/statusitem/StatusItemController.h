#pragma once

#include "features/statusitem/StatusItemDrawing.h"
#include "features/statusitem/StatusItemMenuWatcher.h"
#include "features/statusitem/StatusItemPresenter.h"
#include "time/Scheduler.h"

#include <QDBusConnection>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace tavril {

class AccountStore;
class AppSettings;
class StatusItemNotifierView;
class StatusItemTrayView;
class StatusItemWindow;
class StatusNotifierWatch;
class StatusTitleSource;
class TimeTracker;

// The application's face: one status item showing the running task's live title. Where a panel speaks the
// StatusNotifierItem protocol it is an item of our own there, with the title as its label; otherwise it
// lives in the XEmbed system tray when the desktop has one, and else in a small status window of its own.
// Panels come and go at run time (one that starts after the application at login, one that restarts): the
// item follows without a restart of the application.
//
// The title logic is StatusItemPresenter's; this class only chooses and feeds the view, holds the title
// still while a menu is open and passes the clicks on. What a click does belongs to whoever listens.
class StatusItemController final : public QObject {
    Q_OBJECT
public:
    enum class Presentation {
        // A StatusNotifierItem where a watcher is, else the tray when one exists, else the status window.
        automatic,
        notifier,
        tray,
        window,
    };

    // The first entry of the menu a StatusNotifierItem panel draws. Some panels (Ayatana's indicators) open
    // that menu on a left click and never report the click itself, so the panel could not be opened from
    // the item at all there; the entry is offered on every such panel, so the menu reads the same wherever
    // the item is.
    static inline const QString openPanelText = QStringLiteral("Abrir panel");

    // How often, while the status window stands in, the controller looks for a tray.
    static constexpr std::chrono::milliseconds trayCheckInterval{10000};

    // The application's status item: follows the tracker, the menu-bar settings and the environments. The
    // services and the scheduler must outlive the controller. Nothing is shown until start().
    StatusItemController(const TimeTracker& tracker, const AppSettings& settings,
                         const AccountStore& accounts, Scheduler& scheduler,
                         StatusItemLook look = StatusItemLook::standard(),
                         Presentation presentation = Presentation::automatic, QObject* parent = nullptr);
    // A status item over any title source; `source` and `scheduler` must outlive the controller.
    StatusItemController(StatusTitleSource& source, Scheduler& scheduler, StatusItemLook look,
                         Presentation presentation = Presentation::automatic, QObject* parent = nullptr);
    ~StatusItemController() override;

    // Shows the status item and draws its title once; from then on it follows the source.
    void start();
    // The bus to look for a StatusNotifierItem panel on; the session bus unless set before start().
    void setBus(const QDBusConnection& bus) { m_bus = bus; }

    StatusItemPresenter& presenter() { return m_presenter; }
    bool usesTray() const { return m_tray != nullptr; }
    bool usesNotifier() const { return m_notifier != nullptr; }
    // The current view; exactly one of the three is present after start().
    StatusItemNotifierView* notifierView() const { return m_notifier.get(); }
    StatusItemTrayView* trayView() const { return m_tray.get(); }
    StatusItemWindow* statusWindow() const { return m_window.get(); }

    // Where the status window was last left by a drag (its top right corner), asked when the window is made;
    // where it is left now goes out as `windowDragged`.
    void setKeptWindowOrigin(std::function<std::optional<QPoint>()> kept);

    // Fills the context menu each time it is about to show (the menu is emptied first).
    void setContextMenuBuilder(std::function<void(QMenu&)> builder);
    // The menu's entries may have changed (a reminder came or went): a panel drawing the exported menu
    // gets the new layout.
    void menuContentChanged();
    // Pops the context menu up at the position (a Ctrl+click on the tray icon, or where the panel says), or
    // under the status window when that stands in.
    void showContextMenu(const QPoint& globalPosition);
    // Where the status item is on screen, for placing what hangs from it; empty when unknown. A
    // StatusNotifierItem is where the panel last said it was clicked, else the top right corner of the
    // screen's free area.
    QRect anchorGeometry() const;
    // A small rectangle in the desktop's panel at the end where trays sit (the right end of a top or bottom
    // panel, the bottom end of a side one), else at the top right of the primary screen's free area: for
    // what has nothing better to hang from (see DesktopPanels::panelCorner).
    static QRect screenCornerAnchor();

    // While changes of the user's wait to be saved, the tooltip ends with this line; empty once they are.
    void setUnsavedChanges(const QString& line);

    // For menus that are not QMenus (menus drawn in QML): report them so the title holds still.
    void menuOpened() { m_presenter.menuOpened(); }
    void menuClosed() { m_presenter.menuClosed(); }

signals:
    // A plain left click on the status item, where it happened; a null point when unknown.
    void clicked(const QPoint& globalPosition);
    // A panel is about to draw the exported menu itself.
    void exportedMenuAboutToShow();
    // The menu's "Abrir panel" entry was chosen.
    void openPanelRequested();
    // A right click on the status window, or a Ctrl+left click on either view. The tray shows its menu on a
    // right click by itself.
    void contextMenuRequested(const QPoint& globalPosition);
    // The status item moved or changed size on screen: what hangs from it should follow. The status window
    // tells, and an XEmbed tray once it has taken the icon in; a StatusNotifierItem panel never says where
    // its icon is.
    void anchorChanged();
    // The user dragged the status window; its top right corner is now there, to be kept for the next launch.
    void windowDragged(const QPoint& topRight);

private:
    // Follows `source`, or the owned source when `source` is null.
    StatusItemController(std::unique_ptr<StatusTitleSource> owned, StatusTitleSource* source,
                         Scheduler& scheduler, StatusItemLook look, Presentation presentation,
                         QObject* parent);

    void useNotifier();
    void useTray();
    void useWindow();
    // The best view but the StatusNotifierItem: the tray when one exists, else the status window.
    void useFallback();
    void checkForTray();
    void notifierAvailabilityChanged(bool available);
    void prepareMenu(QMenu& menu);
    void drawCurrent();

    std::unique_ptr<StatusTitleSource> m_ownedSource;
    QDBusConnection m_bus = QDBusConnection::sessionBus();
    StatusItemLook m_look;
    Scheduler& m_scheduler;
    Presentation m_presentation;
    StatusItemPresenter m_presenter;
    StatusItemMenuWatcher m_menus;
    std::unique_ptr<StatusNotifierWatch> m_watch;
    std::unique_ptr<StatusItemNotifierView> m_notifier;
    std::unique_ptr<StatusItemTrayView> m_tray;
    std::unique_ptr<StatusItemWindow> m_window;
    std::unique_ptr<TimerHandle> m_trayCheck;
    std::function<void(QMenu&)> m_menuBuilder;
    std::function<std::optional<QPoint>()> m_keptWindowOrigin;
    bool m_started = false;
};

} // namespace tavril
