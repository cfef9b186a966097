/*
 * Keeps one status item on screen by choosing among three views: an item registered over D-Bus, a
 * system tray icon, or a small window. A title source feeds the presenter, whose symbol and title
 * signals are passed to whichever view currently exists, while clicks and menu requests travel
 * back out as this object's own signals. start() picks the first view and then starts the
 * presenter; afterwards the watcher's availability, a failed registration or a periodic tray check
 * may replace it. Each switch destroys the other views before building the new one, so the null
 * checks on the three view pointers double as the record of which is active.
 */
#include "features/statusitem/StatusItemController.h"

#include "features/panel/PanelPlacement.h"
#include "features/statusitem/StatusItemNotifierView.h"
#include "features/statusitem/StatusItemTitleSource.h"
#include "features/statusitem/StatusItemTrayView.h"
#include "features/statusitem/StatusItemWindow.h"
#include "platform/StatusNotifierWatch.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace tavril {

namespace {

std::unique_ptr<StatusTitleSource> servicesSource(const TimeTracker& tracker, const AppSettings& settings,
                                                  const AccountStore& accounts) {
    return std::make_unique<ServicesTitleSource>(tracker, settings, accounts);
}

} // namespace

// Passes an owned source and a null pointer to the private constructor, which takes the null as
// the sign to follow the owned one.
StatusItemController::StatusItemController(const TimeTracker& tracker, const AppSettings& settings,
                                           const AccountStore& accounts, Scheduler& scheduler,
                                           StatusItemLook look, Presentation presentation, QObject* parent)
    : StatusItemController(servicesSource(tracker, settings, accounts), nullptr, scheduler, std::move(look),
                           presentation, parent) {}

StatusItemController::StatusItemController(StatusTitleSource& source, Scheduler& scheduler,
                                           StatusItemLook look, Presentation presentation, QObject* parent)
    : StatusItemController(nullptr, &source, scheduler, std::move(look), presentation, parent) {}

// One of `owned` and `source` must be non-null. The initialisers run in the order the members are
// declared, so m_ownedSource is already filled when m_presenter binds its reference to it; moving
// m_ownedSource below m_presenter in the class would break that.
StatusItemController::StatusItemController(std::unique_ptr<StatusTitleSource> owned,
                                           StatusTitleSource* source, Scheduler& scheduler,
                                           StatusItemLook look, Presentation presentation, QObject* parent)
    : QObject(parent)
    , m_ownedSource(std::move(owned))
    , m_look(std::move(look))
    , m_scheduler(scheduler)
    , m_presentation(presentation)
    , m_presenter(source ? *source : *m_ownedSource, scheduler) {
    // The environments are entries of the menu.
    connect(source ? source : m_ownedSource.get(), &StatusTitleSource::environmentsChanged, this,
            &StatusItemController::menuContentChanged);
    m_presenter.setMenuProbe([this] { return m_menus.anyMenuVisible(); });
    // Menus shown as a QMenu report through the watcher. A menu drawn by the panel itself never
    // becomes a visible QMenu here, so useNotifier() connects the exporter's signals to the same
    // two slots.
    connect(&m_menus, &StatusItemMenuWatcher::menuOpened, &m_presenter, &StatusItemPresenter::menuOpened);
    connect(&m_menus, &StatusItemMenuWatcher::menuClosed, &m_presenter, &StatusItemPresenter::menuClosed);
    // The views are looked up when the signal arrives, not when it is connected, so this one
    // connection keeps working across view changes.
    connect(&m_presenter, &StatusItemPresenter::symbolChanged, this, [this](const QString& symbol) {
        if (m_notifier) {
            m_notifier->setSymbol(symbol);
            // Starting and stopping change the menu's first entries.
            m_notifier->refreshMenu();
        }
        if (m_tray) {
            m_tray->setSymbol(symbol);
        }
        if (m_window) {
            m_window->setSymbol(symbol);
        }
    });
    connect(&m_presenter, &StatusItemPresenter::titleChanged, this, [this](const StatusTitle& title) {
        if (m_notifier) {
            m_notifier->setTitle(title);
        }
        if (m_tray) {
            m_tray->setTitle(title);
        }
        if (m_window) {
            m_window->setTitle(title);
        }
    });
}

// Defined here, where the view and watch types are complete: the header merely forward-declares
// them, and unique_ptr needs the full type to delete its object.
StatusItemController::~StatusItemController() = default;

void StatusItemController::setUnsavedChanges(const QString& line) {
    m_presenter.source().setUnsavedChanges(line);
}

// A second call does nothing, so the watch and the view are not built twice.
void StatusItemController::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_presentation == Presentation::automatic || m_presentation == Presentation::notifier) {
        m_watch = std::make_unique<StatusNotifierWatch>(m_bus);
        connect(m_watch.get(), &StatusNotifierWatch::availableChanged, this,
                &StatusItemController::notifierAvailabilityChanged);
        // A restarted watcher has lost its list of items, so the existing item registers again
        // instead of being rebuilt.
        connect(m_watch.get(), &StatusNotifierWatch::watcherRestarted, this, [this] {
            if (m_notifier) {
                m_notifier->item().registerWithWatcher();
            }
        });
    }
    // A fixed `notifier` presentation takes the first branch even with no watcher present. The
    // test of m_watch is reached for `automatic` alone, where the watch was created above. With
    // `automatic` and no watcher, all three conditions fail and the last branch picks tray or
    // window.
    if (m_presentation == Presentation::notifier ||
        (m_presentation == Presentation::automatic && m_watch->isAvailable())) {
        useNotifier();
    } else if (m_presentation == Presentation::tray) {
        useTray();
    } else if (m_presentation == Presentation::window) {
        useWindow();
    } else {
        useFallback();
    }
    // Started after the view exists, so the first title and symbol have somewhere to go.
    m_presenter.start();
}

// Availability reported again while the notifier view exists changes nothing. When the watcher
// goes away, a fixed `notifier` presentation keeps its item, which can register again once a
// watcher returns.
void StatusItemController::notifierAvailabilityChanged(bool available) {
    if (available && !m_notifier) {
        useNotifier();
    } else if (!available && m_notifier && m_presentation == Presentation::automatic) {
        useFallback();
    }
}

void StatusItemController::useFallback() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        useTray();
    } else {
        useWindow();
    }
}

void StatusItemController::useNotifier() {
    m_trayCheck.reset();
    m_tray.reset();
    m_window.reset();
    // The builder is read at each call, so one set after the view was made still counts. Both
    // insertions go before the original first entry, which keeps their order: entries A, B become
    // the open entry, a separator, A, B.
    m_notifier = std::make_unique<StatusItemNotifierView>(m_bus, m_look, [this](QMenu& menu) {
        if (m_menuBuilder) {
            m_menuBuilder(menu);
        }
        // An empty menu (a reminder waits) stays empty.
        if (menu.isEmpty()) {
            return;
        }
        QAction* first = menu.actions().first();
        auto* open = new QAction(openPanelText, &menu);
        open->setObjectName(QStringLiteral("openPanel"));
        connect(open, &QAction::triggered, this, &StatusItemController::openPanelRequested);
        menu.insertAction(first, open);
        menu.insertSeparator(first);
    });
    StatusItemNotifierView* view = m_notifier.get();
    connect(view, &StatusItemNotifierView::clicked, this, &StatusItemController::clicked);
    connect(view, &StatusItemNotifierView::contextMenuRequested, this,
            &StatusItemController::contextMenuRequested);
    DBusMenuExporter& menu = view->item().menu();
    // Panels that cannot draw the exported menu ask for it as a popup of our own.
    m_menus.watch(&menu.menu());
    connect(&menu, &DBusMenuExporter::opened, &m_presenter, &StatusItemPresenter::menuOpened);
    connect(&menu, &DBusMenuExporter::closed, &m_presenter, &StatusItemPresenter::menuClosed);
    connect(&menu, &DBusMenuExporter::aboutToOpen, this, &StatusItemController::exportedMenuAboutToShow);
    // Connected before registerWithWatcher() below, so that a failure of this first registration
    // is heard too.
    connect(&view->item(), &StatusNotifierItem::registrationFailed, this, [this] {
        if (m_presentation != Presentation::automatic) {
            return;
        }
        // Not from inside the item's own signal: falling back destroys it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again because the view may have changed while the call was queued, for
                // example when the watcher vanished and the fallback already ran; without this the
                // tray or window would be built a second time.
                if (m_notifier && m_presentation == Presentation::automatic) {
                    useFallback();
                }
            },
            Qt::QueuedConnection);
    });
    // The title is set before registering, so a panel that reads the item at once finds it filled.
    drawCurrent();
    view->item().registerWithWatcher();
}

void StatusItemController::useTray() {
    m_trayCheck.reset();
    m_notifier.reset();
    m_window.reset();
    m_tray = std::make_unique<StatusItemTrayView>(m_look);
    connect(m_tray.get(), &StatusItemTrayView::clicked, this, &StatusItemController::clicked);
    connect(m_tray.get(), &StatusItemTrayView::contextMenuRequested, this,
            &StatusItemController::contextMenuRequested);
    // The tray takes the icon in a moment after it is shown: what already hangs from the corner moves
    // under the icon then.
    connect(m_tray.get(), &StatusItemTrayView::geometryChanged, this, &StatusItemController::anchorChanged);
    prepareMenu(m_tray->contextMenu());
    drawCurrent();
    m_tray->show();
}

void StatusItemController::useWindow() {
    m_notifier.reset();
    m_tray.reset();
    m_window = std::make_unique<StatusItemWindow>(m_look);
    connect(m_window.get(), &StatusItemWindow::clicked, this, &StatusItemController::clicked);
    connect(m_window.get(), &StatusItemWindow::contextMenuRequested, this,
            &StatusItemController::contextMenuRequested);
    connect(m_window.get(), &StatusItemWindow::frameChanged, this, &StatusItemController::anchorChanged);
    connect(m_window.get(), &StatusItemWindow::dragged, this, [this] {
        if (m_window) {
            emit windowDragged(m_window->geometry().topRight());
        }
    });
    // The window hands its menu over through this callback, whereas the tray's menu is prepared
    // directly in useTray().
    m_window->setContextMenuPreparer([this](QMenu& menu) { prepareMenu(menu); });
    drawCurrent();
    // The corner is the default place; a kept position, when there is one, overrides it before the
    // window is shown. The query is tested first because calling an empty std::function throws.
    m_window->placeAtScreenCorner();
    if (const std::optional<QPoint> kept = m_keptWindowOrigin ? m_keptWindowOrigin() : std::nullopt) {
        m_window->placeWithTopRightAt(*kept);
    }
    m_window->show();
    // A fixed `window` presentation never looks for a tray.
    if (m_presentation == Presentation::automatic) {
        m_trayCheck = m_scheduler.repeat(trayCheckInterval, std::chrono::milliseconds(1000),
                                         [this] { checkForTray(); });
    }
}

// Once the tray has taken over, m_window is null and a further call has no effect.
void StatusItemController::checkForTray() {
    if (m_window && QSystemTrayIcon::isSystemTrayAvailable()) {
        useTray();
    }
}

// Gives a newly built view the title the presenter already holds; otherwise a view made midway
// would stay without one until the next titleChanged.
void StatusItemController::drawCurrent() {
    if (const auto& title = m_presenter.title()) {
        if (m_notifier) {
            m_notifier->setTitle(*title);
        }
        if (m_tray) {
            m_tray->setTitle(*title);
        }
        if (m_window) {
            m_window->setTitle(*title);
        }
    }
}

// Rebuilding on aboutToShow means the entries reflect the state at that moment, and clearing first
// keeps them from piling up with each showing. Capturing the menu by reference works because it is
// also the sender: the connection ends when the menu is destroyed.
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
    // A null point is (0, 0), taken as an unknown position, so the pointer's place is used
    // instead.
    const QPoint at = globalPosition.isNull() ? QCursor::pos() : globalPosition;
    if (m_notifier) {
        // The exported menu is not rebuilt by aboutToShow as the other two are, so it is refreshed
        // before popping up.
        m_notifier->refreshMenu();
        m_notifier->item().menu().menu().popup(at);
    } else if (m_tray) {
        m_tray->contextMenu().popup(at);
    } else if (m_window) {
        // The menu hangs under the status window, as the panel does, rather than at the pointer, where it
        // would cover the title it belongs to.
        const QRect frame = m_window->frameGeometry();
        // QRect::bottom() is the last row inside the frame: with top 100 and height 30 it is 129,
        // so adding 1 gives 130, the first row below, and the gap is counted from there.
        m_window->contextMenu().popup(QPoint(frame.left(), frame.bottom() + 1 + PanelGeometry::anchorGap));
    }
}

void StatusItemController::setContextMenuBuilder(std::function<void(QMenu&)> builder) {
    m_menuBuilder = std::move(builder);
    menuContentChanged();
}

// The tray and window menus need nothing here, since they are filled anew when shown.
void StatusItemController::menuContentChanged() {
    if (m_notifier) {
        m_notifier->refreshMenu();
    }
}

// Read when a status window is built, so it must be set before start() to affect a window made
// there.
void StatusItemController::setKeptWindowOrigin(std::function<std::optional<QPoint>()> kept) {
    m_keptWindowOrigin = std::move(kept);
}

QRect StatusItemController::screenCornerAnchor() {
    if (!QGuiApplication::primaryScreen()) {
        return {};
    }
    return DesktopPanels::currentPanelCorner().anchor;
}

// A click is a bare point, so it becomes a 1 by 1 rectangle, which unlike a zero-sized one does
// not count as empty. Before start() there is no view and the result is empty.
QRect StatusItemController::anchorGeometry() const {
    if (m_notifier) {
        if (const std::optional<QPoint> at = m_notifier->lastClick()) {
            return QRect(*at, QSize(1, 1));
        }
        return screenCornerAnchor();
    }
    if (m_tray) {
        return m_tray->geometry();
    }
    if (m_window) {
        return m_window->frameGeometry();
    }
    return {};
}

} // namespace tavril
