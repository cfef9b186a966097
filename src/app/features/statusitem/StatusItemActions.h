#pragma once

#include "features/panel/PanelContext.h"
#include "features/panel/PanelPlacement.h"
#include "models/TaskRef.h"
#include "time/Scheduler.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace tavril {

class ActivityLog;
class ClickUpLinks;
class MainPanelPresenter;
class MenuPanelController;
class StatusItemController;

// What the status item does on the user's behalf: a click opens or closes the panel, the other button (or
// Ctrl+click) opens the context menu, and what the panel asks for (close, reports, settings, open a task,
// complete or discard the running entry) is done here. The panel, its presenter and its window are built by
// the owner and handed over; the owner connects the presenter's requests to the slots below.
//
// What it asks of the reminder bubble and of the status item's place it learns through queries given once
// (an empty one answers no); what it wants of the bubble, its notices and the other windows goes out as
// signals. A notice nobody listens to is written to the log instead. "Salir de Tavrilon" asks the owner to
// quit (quitRequested), which first sees to changes not yet saved.
class StatusItemActions final : public QObject {
    Q_OBJECT
public:
    // The questions this object asks, answered by its owner; given once, at construction.
    struct Queries {
        // A reminder bubble is up and waits for an answer: clicks and requests only shake it.
        std::function<bool()> reminderUp;
        // Where the status item is; an empty anchor places the panel at the top right of the screen. Left
        // empty, attach() answers it from the status item it is attached to.
        std::function<PanelAnchor()> anchor;
    };

    static constexpr std::chrono::milliseconds reopenCheckDelay{3000};
    static constexpr std::chrono::milliseconds discardNoticeDelay{250};

    // `base` carries the services; `presenter` and `panel` are the main panel. Everything referred to must
    // outlive this object.
    StatusItemActions(PanelContext base, MainPanelPresenter& presenter, MenuPanelController& panel,
                      ClickUpLinks& links, ActivityLog& log, Scheduler& scheduler, Queries queries,
                      QObject* parent = nullptr);
    ~StatusItemActions() override;

    // Routes the status item's clicks and fills its context menu, using its geometry as the panel's anchor
    // unless an anchor query was given.
    void attach(StatusItemController& statusItem);
    // What the reminder bubble and the notices hang from; never empty while a screen exists, so a reminder
    // is always shown: the status window, else the tray icon where the tray tells where it is, else the last
    // click on the status item, else the top right corner of the screen's free area.
    QRect bubbleAnchor() const;

    MainPanelPresenter& presenter() { return m_presenter; }
    MenuPanelController& mainPanel() { return m_panel; }

    // A click on the status item: the context menu when asked for, else the panel opens or closes.
    void statusItemClicked(bool contextMenu, const QPoint& globalPosition = {});
    void showMain(bool newTask);
    void toggleMain();
    // The items of the context menu, built anew for every showing.
    void fillContextMenu(QMenu& menu);
    void completeCurrent();
    void discardCurrent();
    // What the panel's presenter asks for: the panel closes, and the other window or the task opens.
    void closePanel();
    void openReports();
    void openSettings();
    void openTask(const tavril::TaskRef& task);

signals:
    // The waiting reminder is to shake: a click or a request got past it.
    void bubbleNudgeRequested();
    // The bubble is to fade out (a notice on screen goes away when the panel opens).
    void bubbleCloseRequested();
    void toastRequested(const QString& text, const QString& symbol, bool important);
    void reportsRequested();
    void settingsRequested();
    void pollRequested();
    // "Salir de Tavrilon".
    void quitRequested();

private:
    bool reminderUp() const;
    void nudge();
    void toast(const QString& text, const QString& symbol, bool important);
    PanelAnchor currentAnchor() const;
    void finishCompletion(TaskRef task);

    PanelContext m_base;
    ClickUpLinks& m_links;
    ActivityLog& m_log;
    Scheduler& m_scheduler;
    Queries m_queries;
    MainPanelPresenter& m_presenter;
    MenuPanelController& m_panel;
    std::optional<QString> m_runningTaskId;
    std::optional<QPoint> m_lastClick;
    std::vector<std::unique_ptr<TimerHandle>> m_pending;
    std::function<void(const QPoint&)> m_showMenu;
};

} // namespace tavril
