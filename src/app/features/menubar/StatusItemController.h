#pragma once

#include "features/menubar/StatusItemDrawing.h"
#include "features/menubar/StatusItemMenuWatcher.h"
#include "features/menubar/StatusItemPresenter.h"
#include "time/Scheduler.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>

class QMenu;

namespace tavril {

class AccountStore;
class AppSettings;
class StatusItemTrayView;
class StatusItemWindow;
class StatusTitleSource;
class TimeTracker;

// The application's face: one status item showing the running task's live title. It lives in the system
// tray when the desktop has one, otherwise in a small status window of its own; a tray that appears later
// (a panel that starts after the application at login) takes over from the window.
//
// The title logic is StatusItemPresenter's; this class only chooses and feeds the view, holds the title
// still while a menu is open and passes the clicks on. What a click does belongs to whoever listens.
class StatusItemController final : public QObject {
    Q_OBJECT
public:
    enum class Presentation {
        // The tray when one exists, else the status window.
        automatic,
        tray,
        window,
    };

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

    StatusItemPresenter& presenter() { return m_presenter; }
    bool usesTray() const { return m_tray != nullptr; }
    // The current view; exactly one of the two is present after start().
    StatusItemTrayView* trayView() const { return m_tray.get(); }
    StatusItemWindow* statusWindow() const { return m_window.get(); }

    // Fills the context menu each time it is about to show (the menu is emptied first).
    void setContextMenuBuilder(std::function<void(QMenu&)> builder) { m_menuBuilder = std::move(builder); }
    // Pops the context menu up at the position (a Ctrl+click, or a right click on the status window).
    void showContextMenu(const QPoint& globalPosition);
    // Where the status item is on screen, for placing what hangs from it; empty when unknown.
    QRect anchorGeometry() const;

    // For menus that are not QMenus (menus drawn in QML): report them so the title holds still.
    void menuOpened() { m_presenter.menuOpened(); }
    void menuClosed() { m_presenter.menuClosed(); }

signals:
    // A plain left click on the status item.
    void clicked();
    // A right click on the status window, or a Ctrl+left click on either view. The tray shows its menu on a
    // right click by itself.
    void contextMenuRequested(const QPoint& globalPosition);

private:
    // Follows `source`, or the owned source when `source` is null.
    StatusItemController(std::unique_ptr<StatusTitleSource> owned, StatusTitleSource* source,
                         Scheduler& scheduler, StatusItemLook look, Presentation presentation,
                         QObject* parent);

    void useTray();
    void useWindow();
    void checkForTray();
    void prepareMenu(QMenu& menu);
    void drawCurrent();

    std::unique_ptr<StatusTitleSource> m_ownedSource;
    StatusItemLook m_look;
    Scheduler& m_scheduler;
    Presentation m_presentation;
    StatusItemPresenter m_presenter;
    StatusItemMenuWatcher m_menus;
    std::unique_ptr<StatusItemTrayView> m_tray;
    std::unique_ptr<StatusItemWindow> m_window;
    std::unique_ptr<TimerHandle> m_trayCheck;
    std::function<void(QMenu&)> m_menuBuilder;
    bool m_started = false;
};

} // namespace tavril
