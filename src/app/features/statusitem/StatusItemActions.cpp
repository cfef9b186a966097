/*
 * Carries out what the user asks for through the status item, its menu and the panel. attach()
 * wires the item's signals here; a click then leads to the context menu or, through toggleMain()
 * and showMain(), to the panel. While reminderUp() holds, clicks only nudge the bubble and the
 * menu stays empty. Completing or discarding changes the tracker at once and reports later by
 * toast. Work that finishes later is tied to this object's lifetime, by a QPointer checked before
 * the callbacks or by timer handles kept in m_pending.
 */
#include "features/statusitem/StatusItemActions.h"

#include "features/design/Design.h"
#include "features/design/Icons.h"
#include "features/panel/MainPanelPresenter.h"
#include "features/panel/MenuPanelController.h"
#include "features/panel/PanelState.h"
#include "features/panel/PanelTaskSource.h"
#include "features/statusitem/StatusItemController.h"
#include "reports/DurationFormat.h"
#include "services/AccountStore.h"
#include "services/TaskRepository.h"
#include "services/TimeTracker.h"
#include "support/ActivityLog.h"
#include "support/ClickUpLinks.h"
#include "util/Error.h"

#include <QMenu>
#include <QMetaMethod>
#include <QPointer>
#include <QtDebug>

#include <QCoroTask>

namespace tavril {

namespace {

// The completion's ClickUp part runs on after the panel closed; the caller does not wait for it.
QCoro::Task<> completeInBackground(QPointer<StatusItemActions> self, PanelTaskSource* repo, ActivityLog* log,
                                   TaskRef task, std::function<void(const TaskRef&)> completed,
                                   std::function<void(const QString&)> failed) {
    // The task and both callbacks are parameters taken by value, so they live in the coroutine's
    // frame and remain valid after the caller has returned.
    std::optional<TaskRef> result;
    QString failure;
    try {
        result = co_await repo->complete(task);
    } catch (...) {
        // Turned into text here, as no caller awaits this task and could receive the exception.
        failure = describeError(std::current_exception());
    }
    // The callbacks hold a plain pointer to the actions object, so this check has to come before
    // either is called; the log too is used only after it.
    if (!self) {
        co_return;
    }
    // No result means that complete() threw, and `failure` then holds the description.
    if (!result) {
        log->write(QStringLiteral("completar ") + task.id + QStringLiteral(" «") + task.name +
                   QStringLiteral("» → ERROR ") + failure);
        failed(failure);
        co_return;
    }
    // Logs the status ClickUp answered with, and "?" for a status or type that is absent.
    log->write(QStringLiteral("completar ") + task.id + QStringLiteral(" «") + task.name +
               QStringLiteral("» → ") + result->status.value_or(QStringLiteral("?")) + QStringLiteral(" (") +
               result->statusType.value_or(QStringLiteral("?")) + QLatin1Char(')'));
    completed(*result);
}

QCoro::Task<> checkReopenedInBackground(QPointer<StatusItemActions> self, PanelTaskSource* repo, TaskRef task,
                                        std::function<void(const std::optional<TaskRef>&)> done) {
    std::optional<TaskRef> reopened;
    try {
        reopened = co_await repo->checkReopened(task);
    } catch (...) {
        // A failed check looks the same as "not reopened", so the user still gets the plain
        // completion notice.
        reopened.reset();
    }
    if (self) {
        done(reopened);
    }
}

} // namespace

StatusItemActions::StatusItemActions(PanelContext base, MainPanelPresenter& presenter,
                                     MenuPanelController& panel, ClickUpLinks& links, ActivityLog& log,
                                     Scheduler& scheduler, Queries queries, QObject* parent)
    : QObject(parent)
    , m_base(std::move(base))
    , m_links(links)
    , m_log(log)
    , m_scheduler(scheduler)
    , m_queries(std::move(queries))
    , m_presenter(presenter)
    , m_panel(panel) {
    // A closed panel opens again on its main page.
    connect(&m_panel, &MenuPanelController::closed, this,
            [this] { m_base.model.setMode(PanelState::Mode::Main); });

    // The panel's size changes with its page, its header and the start being edited: place it again once
    // the view has caught up. The scheduler's turn cannot be taken back, so it checks that this object is
    // still there.
    const auto replace = [this] {
        // Looked at now to avoid a useless turn, and again on that turn, because the panel may
        // have closed in between.
        if (m_panel.isVisible()) {
            m_scheduler.post([self = QPointer(this)] {
                if (self && self->m_panel.isVisible()) {
                    self->m_panel.reposition();
                }
            });
        }
    };
    connect(&m_base.model, &PanelState::modeChanged, this, replace);
    connect(&m_base.model, &PanelState::headerModeChanged, this, replace);
    connect(&m_base.model, &PanelState::draftStartChanged, this, replace);

    // A reminder about one task never outlives a change of the running task, whoever made it.
    if (const auto& current = m_base.tracker.current()) {
        // Taking note of the task already running keeps the first currentChanged about that same
        // task from counting as a change.
        m_runningTaskId = current->task.id;
    }
    connect(&m_base.tracker, &TimeTracker::currentChanged, this, [this] {
        std::optional<QString> id;
        if (const auto& current = m_base.tracker.current()) {
            id = current->task.id;
        }
        // currentChanged can also arrive with the same task still running; only another id, or
        // going to or from none, gets past this point.
        if (id == m_runningTaskId) {
            return;
        }
        m_runningTaskId = id;
        if (reminderUp()) {
            emit bubbleCloseRequested();
        }
    });
}

StatusItemActions::~StatusItemActions() = default;

void StatusItemActions::attach(StatusItemController& statusItem) {
    // The closures below are stored in this object and may be called after the item is gone, so
    // they hold it weakly.
    QPointer<StatusItemController> item(&statusItem);
    // An anchor query given to the constructor takes precedence over this one.
    if (!m_queries.anchor) {
        m_queries.anchor = [this, item] {
            PanelAnchor anchor;
            // Without the item, the last click is the only position left to offer.
            if (!item) {
                anchor.clickPoint = m_lastClick;
                return anchor;
            }
            const QRect geometry = item->anchorGeometry();
            if (item->statusWindow()) {
                // The window is the status item itself: hang from it, wherever on it the click was.
                anchor.statusWindow = geometry;
            } else {
                anchor.trayIcon = geometry;
                anchor.clickPoint = m_lastClick;
                // The screen corner is used only if the tray gives no usable rectangle and no
                // click has been recorded.
                if ((!geometry.isValid() || geometry.isEmpty()) && !m_lastClick) {
                    anchor.panelCorner = StatusItemController::screenCornerAnchor();
                }
            }
            return anchor;
        };
    }
    m_showMenu = [item](const QPoint& at) {
        if (item) {
            item->showContextMenu(at);
        }
    };
    statusItem.setContextMenuBuilder([this](QMenu& menu) { fillContextMenu(menu); });
    connect(&statusItem, &StatusItemController::clicked, this,
            [this](const QPoint& at) { statusItemClicked(false, at); });
    connect(&statusItem, &StatusItemController::contextMenuRequested, this,
            [this](const QPoint& at) { statusItemClicked(true, at); });
    connect(&statusItem, &StatusItemController::openPanelRequested, this, [this] { showMain(false); });
    // Only a visible panel has to follow the item; a hidden one gets a current anchor when
    // showMain() opens it.
    connect(&statusItem, &StatusItemController::anchorChanged, this, [this] {
        if (m_panel.isVisible()) {
            m_panel.setAnchor(currentAnchor());
        }
    });
    // A panel drawing the exported menu itself: the menu comes up empty while a reminder waits (see
    // fillContextMenu), and the bubble shakes as for any other click.
    connect(&statusItem, &StatusItemController::exportedMenuAboutToShow, this, [this] {
        if (reminderUp()) {
            nudge();
        }
    });
}

// Tries the places from most to least exact: status window, tray icon, last click, panel corner.
// It returns a rectangle in every case, as the last resort is worked out on the spot.
QRect StatusItemActions::bubbleAnchor() const {
    const PanelAnchor anchor = currentAnchor();
    const auto usable = [](const std::optional<QRect>& rect) { return rect && rect->isValid(); };
    if (usable(anchor.statusWindow)) {
        return *anchor.statusWindow;
    }
    if (usable(anchor.trayIcon)) {
        return *anchor.trayIcon;
    }
    if (anchor.clickPoint) {
        // A click has no extent, so it becomes a rectangle of one pixel.
        return QRect(*anchor.clickPoint, QSize(1, 1));
    }
    if (usable(anchor.panelCorner)) {
        return *anchor.panelCorner;
    }
    return StatusItemController::screenCornerAnchor();
}

bool StatusItemActions::reminderUp() const {
    // An unset query counts as no reminder waiting.
    return m_queries.reminderUp && m_queries.reminderUp();
}

void StatusItemActions::nudge() {
    emit bubbleNudgeRequested();
}

void StatusItemActions::toast(const QString& text, const QString& symbol, bool important) {
    // With nobody connected the notice would vanish without a trace, so it goes to the log
    // instead.
    if (isSignalConnected(QMetaMethod::fromSignal(&StatusItemActions::toastRequested))) {
        emit toastRequested(text, symbol, important);
    } else {
        qInfo().noquote() << "Aviso:" << text;
    }
}

PanelAnchor StatusItemActions::currentAnchor() const {
    // Until a query is supplied or attach() has set one, the last click serves as the anchor.
    if (m_queries.anchor) {
        return m_queries.anchor();
    }
    PanelAnchor anchor;
    anchor.clickPoint = m_lastClick;
    return anchor;
}

void StatusItemActions::statusItemClicked(bool contextMenu, const QPoint& globalPosition) {
    // Comes before the position is stored, so a click that only nudges the bubble does not move
    // the anchor.
    if (reminderUp()) {
        nudge();
        return;
    }
    // A null point, (0, 0), is taken as "position unknown" and leaves the last recorded click in
    // place.
    if (!globalPosition.isNull()) {
        m_lastClick = globalPosition;
    }
    if (contextMenu) {
        // Empty until attach() has run; a context click then does nothing.
        if (m_showMenu) {
            m_showMenu(globalPosition);
        }
        return;
    }
    toggleMain();
}

// Opens the panel for the running task's project, or for the default project if there is none. The
// model is prepared before the panel is shown, so the panel appears on the right page and list.
void StatusItemActions::showMain(bool newTask) {
    if (reminderUp()) {
        nudge();
        return;
    }
    // A waiting reminder has already led to a return above, so what is asked to close here is a
    // bubble that needs no answer.
    emit bubbleCloseRequested();
    std::optional<TaskRef> running;
    if (const auto& current = m_base.tracker.current()) {
        running = current->task;
    }
    std::optional<ProjectList> list = m_base.repo.project(running);
    if (!list) {
        list = m_base.repo.defaultProject();
    }
    // Without a default project either, the model gets no list at all.
    m_base.model.prepareForOpen(newTask, list ? std::optional<QString>(list->id) : std::nullopt);
    // Old data is refreshed without holding up the panel, which is shown on the next step with
    // what the repository has.
    if (TaskRepository::isStale(m_base.repo.lastRefresh(), m_base.clock.now())) {
        m_base.repo.refreshActive();
    }
    m_panel.show(currentAnchor());
}

void StatusItemActions::toggleMain() {
    // Checked here as well as in showMain(), since the closing branch below never gets there.
    if (reminderUp()) {
        nudge();
        return;
    }
    // A panel fading out is closed already as far as the user can tell: a press then opens it again.
    if (m_panel.isVisible() && !m_panel.isClosing()) {
        m_panel.close();
    } else if (!m_panel.justClosedByFocusLoss()) {
        // A click on the status item first takes the focus from the panel, which closes itself; that same
        // click must not open it again.
        showMain(false);
    }
}

void StatusItemActions::closePanel() {
    m_panel.close();
}

void StatusItemActions::openReports() {
    m_panel.close();
    emit reportsRequested();
}

void StatusItemActions::openSettings() {
    m_panel.close();
    emit settingsRequested();
}

void StatusItemActions::openTask(const TaskRef& task) {
    m_panel.close();
    m_links.open(task);
}

// Fills the menu from the present state of the tracker and the accounts. The actions read the
// services when triggered, not when built, so the moment of stopping, for example, is that of the
// click.
void StatusItemActions::fillContextMenu(QMenu& menu) {
    // No menu while a reminder waits for an answer, whoever draws it.
    if (reminderUp()) {
        return;
    }
    TimeTracker& tracker = m_base.tracker;
    // Stopping and completing are offered only with a timer running.
    if (tracker.isRunning()) {
        menu.addAction(QStringLiteral("Parar contador"), this,
                       [this] { m_base.tracker.stop(m_base.clock.now(), ChangeCause::local); })
            ->setObjectName(QStringLiteral("stop"));
        menu.addAction(QStringLiteral("Completar tarea"), this, [this] { completeCurrent(); })
            ->setObjectName(QStringLiteral("complete"));
        menu.addSeparator();
    }
    const QList<ClickUpAccount> accounts = m_base.accounts.accounts();
    // With fewer than two environments there is nothing to switch between, so the whole section is
    // left out.
    if (accounts.size() >= 2) {
        QAction* heading = menu.addAction(QStringLiteral("Entorno"));
        // A disabled action serves as the section's title.
        heading->setEnabled(false);
        heading->setObjectName(QStringLiteral("environments"));
        const auto active = m_base.accounts.active();
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            const ClickUpAccount& account = accounts.at(i);
            // Copied for the action's closure, which runs after this function and its local
            // account list are gone.
            const QString id = account.id;
            QAction* item = menu.addAction(account.name, this, [this, id] { m_base.accounts.setActive(id); });
            item->setData(id);
            // Named by the environment, not by its place or its name, which change.
            item->setObjectName(QStringLiteral("environment:") + id);
            item->setCheckable(true);
            item->setChecked(active && active->id == id);
            item->setIcon(
                Icons::icon(QStringLiteral("circle-fill"), Design::accountColor(account.colorIndex)));
            // Only the first nine get a shortcut: Key_1 + 8 is Key_9, and one step further is no
            // longer a digit key.
            if (i < 9) {
                item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
            }
        }
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("Nueva tarea…"), this, [this] { showMain(true); })
        ->setObjectName(QStringLiteral("newTask"));
    menu.addAction(QStringLiteral("Informes"), this, &StatusItemActions::reportsRequested)
        ->setObjectName(QStringLiteral("reports"));
    menu.addAction(QStringLiteral("Sincronizar con ClickUp"), this,
                   [this] {
                       // Two separate things: the task data is refreshed here, while the timer
                       // check is left to whoever listens to pollRequested.
                       m_base.repo.refreshAll();
                       emit pollRequested();
                   })
        ->setObjectName(QStringLiteral("sync"));
    QAction* settings =
        menu.addAction(QStringLiteral("Ajustes…"), this, &StatusItemActions::settingsRequested);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setObjectName(QStringLiteral("settings"));
    menu.addSeparator();
    QAction* quit =
        menu.addAction(QStringLiteral("Salir de Tavrilon"), this, &StatusItemActions::quitRequested);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setObjectName(QStringLiteral("quit"));
}

void StatusItemActions::completeCurrent() {
    // A copy, because stopping the tracker below ends the entry it would otherwise refer to.
    const std::optional<TimeEntry> current = m_base.tracker.current();
    if (!current) {
        return;
    }
    const TaskRef task = current->task;
    // The timer stops and the panel closes without waiting for ClickUp. If the completion then
    // fails, the timer stays stopped and the user gets a toast with the reason.
    m_base.tracker.stop(m_base.clock.now(), ChangeCause::local);
    m_panel.close();
    // The ClickUp part outlives the call, and may outlive this object: it answers only while it is there.
    completeInBackground(
        QPointer(this), &m_base.repo, &m_log, task, [this, task](const TaskRef&) { finishCompletion(task); },
        [this, task](const QString& failure) {
            toast(QStringLiteral("No se pudo completar «") + task.name + QStringLiteral("»: ") + failure,
                  QStringLiteral("exclamation-triangle"), true);
        });
}

// Holds back the success notice for reopenCheckDelay and then asks whether ClickUp has opened the
// task again, so that one toast can tell a plain completion from a recurring one. The task is
// taken by value because it has to last through the delay and the check.
void StatusItemActions::finishCompletion(TaskRef task) {
    // The timer goes with this object (m_pending); the check it starts answers only while it is there.
    m_pending.push_back(m_scheduler.after(reopenCheckDelay, [this, task] {
        checkReopenedInBackground(
            QPointer(this), &m_base.repo, task, [this, task](const std::optional<TaskRef>& again) {
                // Covers both a task that stayed closed and a check that failed.
                if (!again) {
                    toast(QStringLiteral("Completada: ") + task.name, QStringLiteral("check-circle-fill"),
                          true);
                    return;
                }
                const Calendar calendar = m_base.calendar();
                m_log.write(
                    QStringLiteral("  reabierta por ClickUp (periódica), vence ") +
                    (again->dueDate ? again->dueDate->toString(Qt::ISODate) : QStringLiteral("sin fecha")));
                QString text = QStringLiteral("Completada (periódica)");
                // With a due date the toast reads like "Completada (periódica) · vuelve el 5 mar:
                // name"; without one the middle part is missing.
                if (again->dueDate) {
                    // The calendar's locale words the month; if it has none, the application's
                    // default does.
                    const QLocale locale = calendar.locale.value_or(QLocale());
                    text += QStringLiteral(" · vuelve el ") +
                            locale.toString(calendar.dateOf(*again->dueDate), QStringLiteral("d MMM"));
                }
                toast(text + QStringLiteral(": ") + task.name, QStringLiteral("repeat"), true);
            });
    }));
}

void StatusItemActions::discardCurrent() {
    // Copied with its start and task, which the delayed notice still needs once the tracker has
    // dropped the entry.
    const std::optional<TimeEntry> entry = m_base.tracker.current();
    if (!entry) {
        return;
    }
    // The time it had run when thrown away, read on its own timeline (a wall clock set back since it
    // started would make it none).
    const QDateTime end = entry->end.value_or(m_base.tracker.readRunningNow());
    // Comes after the end was read above, as the tracker has no running entry to measure once it
    // is discarded.
    m_base.tracker.discard(ChangeCause::local);
    m_panel.close();
    // The timer goes with this object (m_pending).
    m_pending.push_back(m_scheduler.after(discardNoticeDelay, [this, entry, end] {
        // Worked out from the captured times, so the notice's delay adds nothing: 10:00:00 to
        // 10:01:30 gives 90 seconds. An end before the start would be negative and counts as 0.
        const double seconds = std::max<double>(0, static_cast<double>(entry->start.secsTo(end)));
        toast(QStringLiteral("Descartado: ") + DurationFormat::shortText(seconds) + QStringLiteral(" de ") +
                  entry->task.name,
              QStringLiteral("trash"), false);
    }));
}

} // namespace tavril
