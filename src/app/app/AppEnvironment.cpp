#include "app/AppEnvironment.h"

#include "app/UnsavedChangesQuit.h"
#include "app/WindowManager.h"
#include "clickup/ClickUpAPI.h"
#include "features/design/QmlSetup.h"
#include "features/panel/MainPanelPresenter.h"
#include "features/panel/MenuPanelController.h"
#include "features/panel/PanelContext.h"
#include "features/panel/PanelState.h"
#include "features/panel/RepositoryTaskSource.h"
#include "features/reminders/ReminderPresentation.h"
#include "features/reports/ReportsWindow.h"
#include "features/settings/SettingsContext.h"
#include "features/settings/SettingsPresenter.h"
#include "features/settings/environments/ConnectionChanges.h"
#include "features/statusitem/StatusItemActions.h"
#include "features/statusitem/StatusItemController.h"
#include "platform/HotKey.h"
#include "platform/SessionIdleTimeSource.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/ClickUpSyncService.h"
#include "services/HiddenTasksService.h"
#include "services/ReminderScheduler.h"
#include "services/TaskRepository.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"
#include "storage/AppPaths.h"
#include "storage/JSONEntryStore.h"
#include "storage/SaveMonitor.h"
#include "support/ActivityLog.h"
#include "support/ClickUpLinks.h"
#include "support/FreeMemory.h"
#include "support/LibsecretKeychain.h"
#include "support/Sound.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QStandardPaths>
#include <QTimer>
#include <QtDebug>

#include <functional>

namespace tavril {
namespace {

Q_LOGGING_CATEGORY(lcApp, "tavrilon.app")

// Where the user left the status window (its top right corner), so it comes back there.
const QString statusWindowKey = QStringLiteral("statusItem.windowTopRight");

// The status window's top right corner where the user left it; none when nothing usable is stored.
std::optional<QPoint> storedStatusWindowTopRight(const UserDefaults& defaults) {
    const std::optional<QJsonValue> stored = defaults.value(statusWindowKey);
    if (!stored || !stored->isObject()) {
        return std::nullopt;
    }
    const QJsonObject point = stored->toObject();
    if (!point.value(QStringLiteral("x")).isDouble() || !point.value(QStringLiteral("y")).isDouble()) {
        return std::nullopt;
    }
    return QPoint(point.value(QStringLiteral("x")).toInt(), point.value(QStringLiteral("y")).toInt());
}

void storeStatusWindowTopRight(UserDefaults& defaults, QPoint topRight) {
    defaults.setValue(statusWindowKey,
                      QJsonObject{{QStringLiteral("x"), topRight.x()}, {QStringLiteral("y"), topRight.y()}});
}

// Runs the launch's refresh and then one poll; a fire-and-forget task catches what it could throw.
QCoro::Task<> refreshThenPoll(QPointer<AppEnvironment> env) {
    try {
        // Ends without the providers only when the repository goes (at quit): nothing is left to do then.
        if (!co_await env->repo().loadProviders() || !env) {
            co_return;
        }
        co_await env->repo().refreshAll();
        if (env) {
            env->sync().pollNow();
            emit env->launchRefreshFinished();
        }
        // The answers' texts and the decoding scratch are free by now.
        returnFreeMemory();
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Tavrilon: error en la primera actualización:" << error.what();
    }
}

// A first run: once the keyring has told what is stored, and nothing is connected, the settings window comes
// up to connect ClickUp.
QCoro::Task<> offerSettingsOnFirstRun(QPointer<AppEnvironment> env, std::function<void()> offer) {
    try {
        if (env && co_await env->repo().loadProviders() && env && env->repo().providers().isEmpty()) {
            offer();
        }
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Tavrilon: error leyendo el llavero del sistema:" << error.what();
    }
}

// After a change of an environment's connection: the providers from the keyring's tokens, then the poll and
// the refresh with them.
QCoro::Task<> reconnect(QPointer<AppEnvironment> env) {
    try {
        if (!env) {
            co_return;
        }
        co_await env->repo().rebuildProviders();
        if (!env) {
            co_return;
        }
        env->sync().resetLastSeen();
        env->sync().pollNow();
        co_await env->repo().refreshAll();
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Tavrilon: error actualizando las tareas:" << error.what();
    }
}

} // namespace

AppEnvironment::Platform AppEnvironment::Platform::system() {
    Platform platform;
    platform.clock = std::make_shared<SystemClock>();
    platform.scheduler = std::make_shared<QtScheduler>();
    platform.calendar = &Calendar::current;
    platform.keychain = std::make_shared<LibsecretKeychain>();
    platform.idleTime = makeSessionIdleTimeSource();
    platform.sound = std::make_shared<ThemeSound>();
    platform.defaultsPath = UserDefaults::standardFilePath();
    platform.supportDirectory = AppPaths::supportDirectory();
    return platform;
}

AppEnvironment::AppEnvironment(Platform platform, QObject* parent)
    : QObject(parent)
    , m_platform(std::move(platform)) {
    const Clock& clock = *m_platform.clock;
    Scheduler& scheduler = *m_platform.scheduler;
    const QString support = m_platform.supportDirectory;
    // Every file of the support folder is written in place; the folder itself must be there first.
    QDir().mkpath(support);

    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setTransferTimeout(static_cast<int>(ClickUpAPI::defaultTimeout.count()));
    m_defaults = std::make_unique<UserDefaults>(m_platform.defaultsPath, &clock);

    // The order matters: each service takes the ones built before it.
    m_panelState = std::make_unique<PanelState>(clock);
    m_windows = std::make_unique<WindowManager>(*m_defaults, scheduler);
    m_settings = std::make_unique<AppSettings>(*m_defaults);
    m_accounts = std::make_unique<AccountStore>(*m_defaults, *m_platform.keychain);
    // The tasks before the history: at launch the history may still be decoding on other threads.
    std::optional<TaskRepository::LocalTasksReadAhead> localTasks;
    if (m_platform.localTasksReadAhead) {
        localTasks = m_platform.localTasksReadAhead();
        m_platform.localTasksReadAhead = nullptr;
    }
    m_repo = std::make_unique<TaskRepository>(
        *m_settings, *m_accounts, *m_platform.keychain, clock, scheduler,
        TaskRepository::clickUpProviderFactory(m_network.get(), ClickUpAPI::baseUrlFromEnvironment(),
                                               &scheduler),
        support, std::move(localTasks));
    const QString entriesPath = support + QStringLiteral("/entries.json");
    std::shared_ptr<JSONEntryStore::ReadAhead> history = std::exchange(m_platform.entriesReadAhead, nullptr);
    m_store = history && history->path() == entriesPath
                  ? std::make_unique<JSONEntryStore>(history, clock)
                  : std::make_unique<JSONEntryStore>(entriesPath, clock);
    // A start or a stop rewrites the whole history: on a thread of its own, so the window keeps answering.
    m_store->writeInBackground();
    m_tracker = std::make_unique<TimeTracker>(*m_store, clock, scheduler, m_platform.calendar);
    m_sync = std::make_unique<ClickUpSyncService>(*m_settings, *m_tracker, *m_repo, clock, scheduler);
    m_reminders = std::make_unique<ReminderScheduler>(*m_settings, *m_tracker, *m_platform.idleTime, clock,
                                                      scheduler, m_platform.calendar);
    m_hidden = std::make_unique<HiddenTasksService>(*m_tracker, support, clock, m_platform.calendar);
    m_activityLog = std::make_unique<ActivityLog>(support, clock);
    m_links = std::make_unique<ClickUpLinks>();
    auto taskSource = std::make_unique<RepositoryTaskSource>(*m_repo, *m_accounts);
    taskSource->followSync(*m_sync);
    m_taskSource = std::move(taskSource);
    // The bubbles' QML engine is made with the first bubble: most launches show none for a long while, and
    // an engine costs start-up time and memory.
    m_bubbles = std::make_unique<ReminderPresentation>(
        *m_tracker, *m_settings, clock, scheduler, *m_platform.sound, [this](const BubbleContent& content) {
            return BubblePanelController::quickSurfaces(bubbleEngine())(content);
        });
    m_statusController =
        std::make_unique<StatusItemController>(*m_tracker, *m_settings, *m_accounts, scheduler);
    // The main panel is built here, hidden, and handed to the status item, which opens and closes it.
    PanelContext panel{*m_tracker, *m_taskSource, *m_settings, *m_panelState,
                       *m_hidden,  *m_accounts,   clock,       m_platform.calendar};
    m_panelPresenter = std::make_unique<MainPanelPresenter>(panel, MainPanelPresenter::Start::hidden);
    m_mainPanel = std::make_unique<MenuPanelController>(*m_panelPresenter, clock);
    // The root owns both ends: the question is asked only while the bubbles are there.
    StatusItemActions::Queries statusQueries;
    statusQueries.reminderUp = [this] { return m_bubbles && m_bubbles->isReminderUp(); };
    m_statusActions =
        std::make_unique<StatusItemActions>(panel, *m_panelPresenter, *m_mainPanel, *m_links, *m_activityLog,
                                            scheduler, std::move(statusQueries));
    m_connectionChanges = std::make_unique<ConnectionChanges>();
    // One QML engine for the panel and the windows: each engine keeps a loader thread of its own for as
    // long as it lives. The windows go before the panel at quitting.
    m_windows->shareEngine([this]() -> QQmlEngine& { return m_mainPanel->engine(); });

    wire();
    m_statusController->start();
    startLaunchWork();
}

AppEnvironment::~AppEnvironment() {
    // Quitting takes everything down in one order, each thing before what it reads, so that nothing on screen
    // (or about to be) outlives a service it shows.
    // 1. Nothing starts any more, and the services and views no longer call one another through the root.
    m_panelWarmUp.reset();
    m_firstRunSettings.reset();
    m_hotKey.reset();
    for (const QMetaObject::Connection& connection : m_wiring) {
        disconnect(connection);
    }
    m_wiring.clear();
    if (m_store) {
        // A history taken in from here on (quitting waits for it) has nobody left to tell.
        m_store->whenHistoryTakenIn({});
    }
    // A change still waiting to be saved gets its last chance while every service is whole; what that
    // does not write is named in the log, the one place a session's end can still tell.
    flushPendingSaves();
    if (m_saves && m_saves->hasPending()) {
        qCWarning(lcApp).noquote() << QStringLiteral("Tavrilon: ") +
                                          SaveNotices::lostAtQuit(m_saves->pendingFiles());
    }
    m_unsavedQuit.reset();
    m_saves.reset();
    // 2. The views with their presenters: the settings and reports windows, the bubbles, the panel and the
    //    status item.
    m_windows.reset();
    m_bubbles.reset();
    m_bubbleEngine.reset();
    m_statusActions.reset();
    m_mainPanel.reset();
    m_panelPresenter.reset();
    m_connectionChanges.reset();
    m_statusController.reset();
    m_taskSource.reset();
    m_panelState.reset();
    // 3. Requests still under way end now, as cancelled, while the services that wait for them are whole;
    //    then the network manager goes.
    QList<QPointer<QNetworkReply>> underWay;
    for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>()) {
        underWay.append(reply);
    }
    for (const QPointer<QNetworkReply>& reply : underWay) {
        if (reply) {
            reply->abort();
        }
    }
    m_network.reset();
    // 4. The services, each before those it was built on.
    m_links.reset();
    m_activityLog.reset();
    m_hidden.reset();
    m_reminders.reset();
    m_sync.reset();
    m_tracker.reset();
    m_store.reset();
    m_repo.reset();
    m_accounts.reset();
    m_settings.reset();
    m_defaults.reset();
}

void AppEnvironment::wire() {
    StatusItemActions* actions = m_statusActions.get();
    MainPanelPresenter* presenter = m_panelPresenter.get();
    MenuPanelController* panel = m_mainPanel.get();
    ReminderPresentation* bubbles = m_bubbles.get();
    BubblePanelController* bubble = &m_bubbles->bubble();
    WindowManager* windows = m_windows.get();
    ClickUpSyncService* sync = m_sync.get();
    ReminderScheduler* reminders = m_reminders.get();
    // Who tells whom: each connection has its receiver as context, and quitting cuts them all first (see the
    // destructor).
    m_wiring = {
        // What the panel's pages ask for is done by the status item's actions: the panel closes, and the
        // other window, the task, the completion or the discarding follows.
        connect(presenter, &MainPanelPresenter::closeRequested, actions, &StatusItemActions::closePanel),
        connect(presenter, &MainPanelPresenter::reportsRequested, actions, &StatusItemActions::openReports),
        connect(presenter, &MainPanelPresenter::settingsRequested, actions, &StatusItemActions::openSettings),
        connect(presenter, &MainPanelPresenter::openTaskRequested, actions, &StatusItemActions::openTask),
        connect(presenter, &MainPanelPresenter::completeCurrentRequested, actions,
                &StatusItemActions::completeCurrent),
        connect(presenter, &MainPanelPresenter::discardCurrentRequested, actions,
                &StatusItemActions::discardCurrent),
        // The status item's panel and menu: the bubble gives way to them (a waiting reminder only shakes),
        // and their entries open the other windows or poll ClickUp.
        connect(actions, &StatusItemActions::bubbleNudgeRequested, bubbles, &ReminderPresentation::nudge),
        connect(actions, &StatusItemActions::bubbleCloseRequested, bubble, [bubble] { bubble->close(true); }),
        connect(actions, &StatusItemActions::toastRequested, bubbles, &ReminderPresentation::showToast),
        connect(actions, &StatusItemActions::reportsRequested, windows, &WindowManager::showReports),
        connect(actions, &StatusItemActions::settingsRequested, windows, &WindowManager::showSettings),
        connect(actions, &StatusItemActions::pollRequested, sync, &ClickUpSyncService::pollNow),
        // The reminder's road, one way: the scheduler offers a due reminder and the bubble puts it up, then
        // tells the scheduler (the next one is due an interval later) and the status item (a panel's copy of
        // its menu empties while the reminder waits).
        connect(reminders, &ReminderScheduler::reminderDue, bubbles, &ReminderPresentation::showReminder),
        connect(bubbles, &ReminderPresentation::reminderShown, reminders, &ReminderScheduler::recordShown),
        connect(bubbles, &ReminderPresentation::reminderShown, m_statusController.get(),
                &StatusItemController::menuContentChanged),
        // The bubble: a reminder keeps the panel closed, and its answers lead back to the panel.
        connect(bubbles, &ReminderPresentation::mainPanelCloseRequested, panel, &MenuPanelController::close),
        // Notices that waited for a reminder's answer while the panel was open come up once it closes.
        connect(panel, &MenuPanelController::closed, bubbles, &ReminderPresentation::showWaitingNotices),
        connect(bubbles, &ReminderPresentation::mainPanelRequested, actions,
                [actions] { actions->showMain(false); }),
        connect(bubbles, &ReminderPresentation::completeCurrentRequested, actions,
                &StatusItemActions::completeCurrent),
        // The status item's place became known or changed (a tray took the icon in): the bubble follows it.
        connect(m_statusController.get(), &StatusItemController::anchorChanged, bubbles,
                &ReminderPresentation::followAnchor),
        // A panel that draws the status item's menu itself holds a copy of it, empty while a reminder waits:
        // it gets the entries back when the bubble goes.
        connect(bubble, &BubblePanelController::closed, m_statusController.get(),
                &StatusItemController::menuContentChanged),
        // What ClickUp changed is told in a notice; a change that could not be mirrored leaves ClickUp's
        // timer unlike ours, worth closing the panel for, so that notice is important.
        connect(sync, &ClickUpSyncService::remoteChanged, bubbles,
                [bubbles](const QString& text) {
                    bubbles->showToast(text, QStringLiteral("arrow-repeat"), false);
                }),
        connect(sync, &ClickUpSyncService::mirrorFailed, bubbles,
                [bubbles](const QString& text) {
                    bubbles->showToast(text, QStringLiteral("exclamation-triangle"), true);
                }),
        // The windows' own quit key and the status item's "Salir de Tavrilon".
        connect(windows, &WindowManager::quitRequested, this, &AppEnvironment::requestQuit),
        connect(actions, &StatusItemActions::quitRequested, this, &AppEnvironment::requestQuit),
        // The settings window's environments pane changed a connection (even after the window closed).
        connect(m_connectionChanges.get(), &ConnectionChanges::changed, this,
                &AppEnvironment::clickUpConnectionChanged),
    };

    // The panel hangs from the status item (attaching also routes the item's clicks and fills its menu).
    m_statusActions->attach(*m_statusController);
    // Where the user left the status window is kept for the next launch. The root owns the settings and the
    // status item, and the status item goes first at quitting.
    UserDefaults* defaults = m_defaults.get();
    m_statusController->setKeptWindowOrigin([defaults] { return storedStatusWindowTopRight(*defaults); });
    m_wiring.push_back(
        connect(m_statusController.get(), &StatusItemController::windowDragged, this,
                [defaults](const QPoint& topRight) { storeStatusWindowTopRight(*defaults, topRight); }));
    // What the bubble and the scheduler ask, put to the object that knows: once it is gone the answer is no.
    m_bubbles->setHooks({{actions, [actions] { return QRectF(actions->bubbleAnchor()); }},
                         {panel, [panel] { return panel->isVisible(); }}});
    m_reminders->isUIBusy = {bubbles, &ReminderPresentation::isBusy};

    // The windows' pages, built into each window as it is made, before it shows: a factory the window
    // manager runs, not a message. The root owns the manager, so it is there whenever one runs.
    m_windows->setContent(WindowManager::Kind::settings,
                          [this](QQuickView& window) { loadSettings(window); });
    m_windows->setContent(WindowManager::Kind::reports, [this](QQuickView& window) { loadReports(window); });

    // A save of the user's files that does not land is written again until it does: told in a notice
    // (queued, so it never breaks into the action whose save failed) and in the tooltip while it waits.
    m_saves = std::make_unique<SaveMonitor>(*m_platform.scheduler);
    SaveMonitor* saves = m_saves.get();
    StatusItemController* status = m_statusController.get();
    m_wiring.push_back(connect(
        saves, &SaveMonitor::notice, bubbles,
        [bubbles](const QString& text, bool important) {
            bubbles->showToast(
                text, important ? QStringLiteral("exclamation-triangle") : QStringLiteral("check-circle"),
                important);
        },
        Qt::QueuedConnection));
    m_wiring.push_back(connect(saves, &SaveMonitor::pendingChanged, status,
                               [saves, status] { status->setUnsavedChanges(saves->pendingSummary()); }));
    m_wiring.push_back(
        connect(saves, &SaveMonitor::pendingChanged, this, &AppEnvironment::followUnsavedChanges));
    m_defaults->watchSaves(*saves);
    m_repo->watchSaves(*saves);
    m_store->watchSaves(*saves);
    m_hidden->watchSaves(*saves);

    if (m_platform.grabHotKey) {
        // The grab opens a connection of its own to the X server and waits for a few answers: it is made once
        // the event loop runs, after the status item's window is up, not before it.
        m_platform.scheduler->post([self = QPointer<AppEnvironment>(this)] {
            if (!self || self->m_hotKey) {
                return;
            }
            self->m_hotKey = std::make_unique<HotKey>(HotKey::TKeyCode, HotKey::TogglePanelModifiers,
                                                      HotKey::TogglePanelId);
            self->m_wiring.push_back(connect(self->m_hotKey.get(), &HotKey::pressed,
                                             self->m_statusActions.get(), &StatusItemActions::toggleMain));
        });
    }
}

void AppEnvironment::startLaunchWork() {
    // The timer is the root's own: it goes with it.
    m_panelWarmUp = m_platform.scheduler->after(panelWarmUpDelay, [this] {
        m_mainPanel->warmUp();
        // Building the panel leaves scratch free but held.
        returnFreeMemory();
    });
    if (m_store->historyPending()) {
        // The history's notice, if any, is known once it is read: the files' notices wait for it. The
        // tracker (and every view through it) takes in the whole history then.
        m_store->whenHistoryTakenIn([this] {
            m_tracker->storeReloaded();
            tellUnreadableFiles();
            // The file's text and the decoding's scratch are free by now.
            returnFreeMemory();
        });
    } else {
        tellUnreadableFiles();
    }
    // Both read the keyring, once the event loop runs: the status item's window goes up first.
    QTimer::singleShot(0, this, [this] { refreshThenPoll(QPointer(this)); });
    m_platform.scheduler->post([self = QPointer(this)] {
        offerSettingsOnFirstRun(self, [self] {
            // Offered only while the root is there; the timer is its own.
            AppEnvironment* env = self.data();
            env->m_firstRunSettings = env->m_platform.scheduler->after(
                firstRunSettingsDelay, [env] { env->m_windows->showSettings(); });
        });
    });
}

void AppEnvironment::tellUnreadableFiles() {
    // Files of the user's that could not be read (set aside, or kept unread): each told once, after the
    // status item is up to hang the notice from; a second one waits for the first one's time on screen.
    QStringList notices;
    if (std::optional<QString> notice = m_store->unreadableNotice()) {
        notices.append(*notice);
    }
    if (std::optional<QString> notice = m_defaults->unreadableNotice()) {
        notices.append(*notice);
    }
    if (std::optional<QString> notice = m_repo->localTasksNotice()) {
        notices.append(*notice);
    }
    for (qsizetype i = 0; i < notices.size(); ++i) {
        // The first waits for the next turn, which cannot be taken back; the others wait on the root's
        // timers.
        auto show = [self = QPointer(this), text = notices.at(i)] {
            if (self) {
                self->m_bubbles->showToast(text, QStringLiteral("exclamation-triangle"), true);
            }
        };
        if (i == 0) {
            m_platform.scheduler->post(std::move(show));
        } else {
            const auto wait = std::chrono::duration<double>(ReminderPresentation::importantToastSeconds * i);
            m_launchNotices.push_back(
                m_platform.scheduler->after(std::chrono::duration_cast<Milliseconds>(wait), std::move(show)));
        }
    }
}

SettingsContext AppEnvironment::settingsContext() {
    SettingsContext context{*m_settings,
                            *m_accounts,
                            *m_repo,
                            *m_sync,
                            *m_platform.keychain,
                            *m_links,
                            m_network.get(),
                            ClickUpAPI::baseUrlFromEnvironment(),
                            *m_platform.clock,
                            *m_platform.scheduler,
                            m_connectionChanges.get()};
    context.locale = m_platform.calendar().locale.value_or(Calendar::userLocale(QLocale::system()));
    return context;
}

void AppEnvironment::loadSettings(QQuickView& window) {
    // The window owns its presenter: closing it forgets the selected pane and every pane's view state.
    auto* presenter = new SettingsPresenter(settingsContext(), &window);
    connect(presenter, &SettingsPresenter::testReminderRequested, this, &AppEnvironment::testReminder);
    auto* component = new QQmlComponent(window.engine(), &window);
    component->setData("import Tavrilon\nSettingsView {}\n",
                       QUrl(QStringLiteral("qrc:/tavrilon/Settings.qml")));
    QObject* page = component->createWithInitialProperties(
        {{QStringLiteral("presenter"), QVariant::fromValue(presenter)}}, window.rootContext());
    if (!page) {
        qCWarning(lcApp).noquote() << "The settings view could not be built:" << component->errorString();
        return;
    }
    window.setContent(QUrl(), component, page);
}

void AppEnvironment::loadReports(QQuickView& window) {
    // The window (and its presenter) goes before the repository and the links: the root owns them all.
    ReportsContext context{*m_tracker, *m_settings, {}, m_platform.calendar, {}};
    TaskRepository* repo = m_repo.get();
    ClickUpLinks* links = m_links.get();
    context.repositoryTasks = [repo] { return repo->tasks(); };
    context.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (ReportsPresenter* presenter = loadReportsWindow(window, context)) {
        connect(presenter, &ReportsPresenter::openTaskRequested, this,
                [links](const TaskRef& task) { links->open(task); });
    }
}

QQmlEngine& AppEnvironment::bubbleEngine() {
    if (!m_bubbleEngine) {
        m_bubbleEngine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_bubbleEngine);
    }
    return *m_bubbleEngine;
}

void AppEnvironment::clickUpConnectionChanged() {
    reconnect(QPointer(this));
}

void AppEnvironment::reopen() {
    // As a click on the status item would: with a reminder up, the reminder is only shaken.
    m_statusActions->showMain(false);
}

void AppEnvironment::testReminder() {
    m_reminders->prompt(true);
}

void AppEnvironment::flushPendingSaves() {
    // The monitor waits for the writes under way before it writes again what is pending; the history's
    // writer is waited for in any case, so nothing it was given is left half done.
    if (m_saves) {
        m_saves->flush();
    }
    if (m_store) {
        m_store->waitForWrites();
    }
}

void AppEnvironment::requestQuit() {
    // The history's writer may still hold the last change: its outcome is known only once it has landed or
    // failed, so the one more attempt is made whatever the monitor says now.
    flushPendingSaves();
    if (!m_saves->hasPending()) {
        quitNow();
        return;
    }
    if (!m_unsavedQuit) {
        m_unsavedQuit = std::make_unique<UnsavedChangesQuit>();
        // "Seguir intentándolo" only closes the window: the monitor goes on writing them again.
        connect(m_unsavedQuit.get(), &UnsavedChangesQuit::quitWithoutSaving, this, &AppEnvironment::quitNow);
    }
    m_unsavedQuit->ask(m_saves->pendingSummary());
}

void AppEnvironment::followUnsavedChanges() {
    if (!m_unsavedQuit || !m_unsavedQuit->isVisible()) {
        return;
    }
    if (m_saves->hasPending()) {
        m_unsavedQuit->update(m_saves->pendingSummary());
        return;
    }
    // Written while the user was being asked: nothing stands between them and the quit they asked for.
    m_unsavedQuit->close();
    quitNow();
}

void AppEnvironment::quitNow() {
    if (m_platform.quit) {
        m_platform.quit();
    } else {
        QCoreApplication::quit();
    }
}

} // namespace tavril
