/*
 * Puts the status item on screen as either a tray view or a small window, and forwards the
 * presenter's title and symbol to whichever one exists. start() picks and builds the view and only
 * then starts the presenter, whose signals drive later redraws. In automatic mode a window comes
 * with a repeating check that swaps in the tray once one is available. Both views are wired alike,
 * with their clicks passed on and their context menu watched for the presenter.
 */
#include "features/menubar/StatusItemController.h"

#include "features/menubar/StatusItemTitleSource.h"
#include "features/menubar/StatusItemTrayView.h"
#include "features/menubar/StatusItemWindow.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace tavril {

namespace {

std::unique_ptr<StatusTitleSource> servicesSource(const TimeTracker& tracker, const AppSettings& settings,
                                                  const AccountStore& accounts) {
    return std::make_unique<ServicesTitleSource>(tracker, settings, accounts);
}

} // namespace

StatusItemController::StatusItemController(const TimeTracker& tracker, const AppSettings& settings,
                                           const AccountStore& accounts, Scheduler& scheduler,
                                           StatusItemLook look, Presentation presentation, QObject* parent)
    : StatusItemController(servicesSource(tracker, settings, accounts), nullptr, scheduler, std::move(look),
                           presentation, parent) {}

StatusItemController::StatusItemController(StatusTitleSource& source, Scheduler& scheduler,
                                           StatusItemLook look, Presentation presentation, QObject* parent)
    : StatusItemController(nullptr, &source, scheduler, std::move(look), presentation, parent) {}

// One of `owned` and `source` must be non-null, as both public constructors see to. m_ownedSource
// is declared before m_presenter, so it is already built when the presenter's initialiser
// dereferences it, and it is destroyed after the presenter.
StatusItemController::StatusItemController(std::unique_ptr<StatusTitleSource> owned,
                                           StatusTitleSource* source, Scheduler& scheduler,
                                           StatusItemLook look, Presentation presentation, QObject* parent)
    : QObject(parent)
    , m_ownedSource(std::move(owned))
    , m_look(std::move(look))
    , m_scheduler(scheduler)
    , m_presentation(presentation)
    , m_presenter(source ? *source : *m_ownedSource, scheduler) {
    // Set here and not in the initialiser list, because m_menus is declared after m_presenter and
    // is built later.
    m_presenter.setMenuProbe([this] { return m_menus.anyMenuVisible(); });
    connect(&m_menus, &StatusItemMenuWatcher::menuOpened, &m_presenter, &StatusItemPresenter::menuOpened);
    connect(&m_menus, &StatusItemMenuWatcher::menuClosed, &m_presenter, &StatusItemPresenter::menuClosed);
    // The view is looked up when the signal arrives, so these connections survive the swap from
    // window to tray.
    connect(&m_presenter, &StatusItemPresenter::symbolChanged, this, [this](const QString& symbol) {
        if (m_tray) {
            m_tray->setSymbol(symbol);
        }
        if (m_window) {
            m_window->setSymbol(symbol);
        }
    });
    connect(&m_presenter, &StatusItemPresenter::titleChanged, this, [this](const StatusTitle& title) {
        if (m_tray) {
            m_tray->setTitle(title);
        }
        if (m_window) {
            m_window->setTitle(title);
        }
    });
}

// Defined here, where the view classes are complete; the header only forward-declares them, and
// unique_ptr needs the full type to delete.
StatusItemController::~StatusItemController() = default;

void StatusItemController::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    const bool tray = m_presentation == Presentation::tray ||
                      (m_presentation == Presentation::automatic && QSystemTrayIcon::isSystemTrayAvailable());
    if (tray) {
        useTray();
    } else {
        useWindow();
    }
    m_presenter.start();
}

void StatusItemController::useTray() {
    m_trayCheck.reset();
    m_window.reset();
    m_tray = std::make_unique<StatusItemTrayView>(m_look);
    connect(m_tray.get(), &StatusItemTrayView::clicked, this, &StatusItemController::clicked);
    connect(m_tray.get(), &StatusItemTrayView::contextMenuRequested, this,
            &StatusItemController::contextMenuRequested);
    prepareMenu(m_tray->contextMenu());
    // A new view has missed the titles sent before it existed, so it gets the current one before
    // it is shown.
    drawCurrent();
    m_tray->show();
}

void StatusItemController::useWindow() {
    m_tray.reset();
    m_window = std::make_unique<StatusItemWindow>(m_look);
    connect(m_window.get(), &StatusItemWindow::clicked, this, &StatusItemController::clicked);
    connect(m_window.get(), &StatusItemWindow::contextMenuRequested, this,
            &StatusItemController::contextMenuRequested);
    prepareMenu(m_window->contextMenu());
    drawCurrent();
    m_window->placeAtScreenCorner();
    m_window->show();
    // A window that was asked for outright stays a window. In automatic mode, a tray that appears
    // between two checks is picked up by the next one.
    if (m_presentation == Presentation::automatic) {
        m_trayCheck = m_scheduler.repeat(trayCheckInterval, std::chrono::milliseconds(1000),
                                         [this] { checkForTray(); });
    }
}

void StatusItemController::checkForTray() {
    if (m_window && QSystemTrayIcon::isSystemTrayAvailable()) {
        useTray();
    }
}

void StatusItemController::drawCurrent() {
    if (const auto& title = m_presenter.title()) {
        if (m_tray) {
            m_tray->setTitle(*title);
        }
        if (m_window) {
            m_window->setTitle(*title);
        }
    }
}

// The menu is refilled at each opening, so the builder may be set or replaced after the view is
// made. Capturing the menu by reference holds because it is also the sender: once it is destroyed,
// the connection is gone.
void StatusItemController::prepareMenu(QMenu& menu) {
    m_menus.watch(&menu);
    connect(&menu, &QMenu::aboutToShow, this, [this, &menu] {
        menu.clear();
        if (m_menuBuilder) {
            m_menuBuilder(menu);
        }
    });
}

void StatusItemController::showContextMenu(const QPoint& globalPosition) {
    if (!m_menuBuilder) {
        return;
    }
    if (m_tray) {
        // popup() returns at once and makes the menu emit aboutToShow, which runs the refill set
        // up in prepareMenu().
        m_tray->contextMenu().popup(globalPosition);
    } else if (m_window) {
        m_window->contextMenu().popup(globalPosition);
    }
}

QRect StatusItemController::anchorGeometry() const {
    if (m_tray) {
        return m_tray->geometry();
    }
    if (m_window) {
        return m_window->frameGeometry();
    }
    return {};
}

} // namespace tavril
