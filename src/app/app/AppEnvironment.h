#pragma once

#include "models/TaskRef.h"
#include "storage/CodableFile.h"
#include "storage/JSONEntryStore.h"
#include "time/Calendar.h"
#include "time/Clock.h"
#include "time/Scheduler.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QQmlEngine;
class QQuickView;

namespace tavril {

class AccountStore;
class ActivityLog;
class ClickUpLinks;
class PanelTaskSource;
class PanelState;
class ReminderPresentation;
class Sound;
class StatusItemActions;
class AppSettings;
class ClickUpSyncService;
class ConnectionChanges;
class HiddenTasksService;
class HotKey;
class IdleTimeSource;
class Keychain;
class MainPanelPresenter;
class MenuPanelController;
class ReminderScheduler;
class SaveMonitor;
struct SettingsContext;
class StatusItemController;
class TaskRepository;
class TimeTracker;
class UnsavedChangesQuit;
class UserDefaults;
class WindowManager;

// The composition root: builds every long-lived object once, in a fixed order, connects them and
// starts the work that runs at launch. It lives until the process ends. Every change is written when it
// happens (the history's on a writer thread); quitting waits for the writes under way, and a save that did
// not land is written again at exit. Quitting destroys it: every window, with
// the presenters it owns, goes before the services it reads (see the destructor).
class AppEnvironment final : public QObject {
    Q_OBJECT

public:
    // What the root takes from the outside world; the defaults are the real ones, tests pass their own.
    struct Platform {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Scheduler> scheduler;
        std::function<Calendar()> calendar;
        std::shared_ptr<Keychain> keychain;
        std::shared_ptr<IdleTimeSource> idleTime;
        std::shared_ptr<Sound> sound;
        // The user-defaults file and the support folder.
        QString defaultsPath;
        QString supportDirectory;
        // Whether to grab the global hot key (tests that run several roots leave it off).
        bool grabHotKey = true;
        // The support folder's "entries.json" being read ahead: the status item shows the running entry
        // its glance found, and the rest is taken in when it is read. Without it, or when it reads another
        // path, the store reads the file itself.
        std::shared_ptr<JSONEntryStore::ReadAhead> entriesReadAhead;
        // The same for its local tasks file.
        std::function<CodableFile<QList<TaskRef>>::Preread()> localTasksReadAhead;
        // Ends the event loop, and with it the program; empty: QCoreApplication::quit().
        std::function<void()> quit;

        static Platform system();
    };

    explicit AppEnvironment(Platform platform, QObject* parent = nullptr);
    ~AppEnvironment() override;

    // Called by the settings window after an environment's connection changed: the providers are rebuilt
    // before the poll and the refresh start, and the next poll sees every environment for the first time.
    void clickUpConnectionChanged();
    // A second launch asked for the running one: the main panel opens (a waiting reminder is only shaken).
    void reopen();
    // The session signal that asks for a reminder at once.
    void testReminder();
    // Waits for the writes under way and writes again, now, every file of the user's whose last save did not
    // land. Quitting calls it (the destructor does, before any service goes); what still fails is logged, and
    // so is what is left unsaved.
    void flushPendingSaves();
    // The user asks to quit ("Salir de Tavrilon", Ctrl+Q). With changes waiting to be saved, one more
    // attempt; when that fails too, a window asks whether to keep trying or to quit without them. A session
    // that ends (SIGTERM) cannot ask: it quits, and the destructor makes the last attempt and logs what was
    // not written.
    void requestQuit();
    // The window asking about unsaved changes at quit; none until it was first needed.
    UnsavedChangesQuit* unsavedChangesQuit() const { return m_unsavedQuit.get(); }

    // The services of the settings window, with where its environments pane tells of a changed connection.
    SettingsContext settingsContext();

    // How long after launch the settings window opens when nothing is connected yet.
    static constexpr Milliseconds firstRunSettingsDelay{600};
    // How long after the launch the panel is built, hidden, so the first click only shows it: late
    // enough to leave the first window's drawing and the launch's refresh alone.
    static constexpr Milliseconds panelWarmUpDelay{1500};

    AppSettings& settings() const { return *m_settings; }
    AccountStore& accounts() const { return *m_accounts; }
    const JSONEntryStore& store() const { return *m_store; }
    TimeTracker& tracker() const { return *m_tracker; }
    TaskRepository& repo() const { return *m_repo; }
    ClickUpSyncService& sync() const { return *m_sync; }
    ReminderScheduler& reminders() const { return *m_reminders; }
    HiddenTasksService& hidden() const { return *m_hidden; }
    WindowManager& windows() const { return *m_windows; }
    StatusItemController& statusController() const { return *m_statusController; }
    StatusItemActions& statusActions() const { return *m_statusActions; }
    // The main panel, built here and handed to the status item.
    MainPanelPresenter& panelPresenter() const { return *m_panelPresenter; }
    MenuPanelController& mainPanel() const { return *m_mainPanel; }
    // What the panel reads of the tasks, refreshes and synchronisation.
    PanelTaskSource& taskSource() const { return *m_taskSource; }
    ReminderPresentation& bubbles() const { return *m_bubbles; }
    UserDefaults& defaults() const { return *m_defaults; }
    // Which files of the user's wait to be saved again.
    SaveMonitor& saves() const { return *m_saves; }
    Keychain& keychain() const { return *m_platform.keychain; }
    const Clock& clock() const { return *m_platform.clock; }
    Scheduler& scheduler() const { return *m_platform.scheduler; }
    const Platform& platform() const { return m_platform; }

signals:
    // The launch's first refresh of every environment and its poll have been started and the refresh ended.
    void launchRefreshFinished();

private:
    QQmlEngine& bubbleEngine();
    void wire();
    void startLaunchWork();
    // Files of the user's that could not be read, each told once.
    void tellUnreadableFiles();
    void loadSettings(QQuickView& window);
    void loadReports(QQuickView& window);
    void quitNow();
    void followUnsavedChanges();

    Platform m_platform;
    // Which saves are pending: built first, as every service reports to it, yet the first to go at quitting,
    // once the pending saves are flushed (see the destructor); nothing reports after that.
    std::unique_ptr<SaveMonitor> m_saves;
    // From here on, declared in the order in which quitting takes them down, last first (see the destructor):
    // the services, then the network under way, then what shows them.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<AccountStore> m_accounts;
    std::unique_ptr<TaskRepository> m_repo;
    std::unique_ptr<JSONEntryStore> m_store;
    std::unique_ptr<TimeTracker> m_tracker;
    std::unique_ptr<ClickUpSyncService> m_sync;
    std::unique_ptr<ReminderScheduler> m_reminders;
    std::unique_ptr<HiddenTasksService> m_hidden;
    std::unique_ptr<ActivityLog> m_activityLog;
    std::unique_ptr<ClickUpLinks> m_links;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<PanelState> m_panelState;
    std::unique_ptr<PanelTaskSource> m_taskSource;
    std::unique_ptr<StatusItemController> m_statusController;
    std::unique_ptr<MainPanelPresenter> m_panelPresenter;
    std::unique_ptr<MenuPanelController> m_mainPanel;
    std::unique_ptr<StatusItemActions> m_statusActions;
    std::unique_ptr<ConnectionChanges> m_connectionChanges;
    std::unique_ptr<QQmlEngine> m_bubbleEngine;
    std::unique_ptr<ReminderPresentation> m_bubbles;
    std::unique_ptr<WindowManager> m_windows;
    std::unique_ptr<HotKey> m_hotKey;
    std::unique_ptr<UnsavedChangesQuit> m_unsavedQuit;
    std::unique_ptr<TimerHandle> m_firstRunSettings;
    std::unique_ptr<TimerHandle> m_panelWarmUp;
    // The launch's notices after the first, each waiting for the one before to go.
    std::vector<std::unique_ptr<TimerHandle>> m_launchNotices;
    // The connections wire() makes between the objects above, cut first when quitting.
    std::vector<QMetaObject::Connection> m_wiring;
};

} // namespace tavril
