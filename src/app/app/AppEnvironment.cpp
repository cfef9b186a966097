#include "app/AppEnvironment.h"

#include "app/WindowManager.h"
#include "clickup/ClickUpAPI.h"
#include "features/design/QmlSetup.h"
#include "features/menubar/PanelContext.h"
#include "features/menubar/PopoverModel.h"
#include "features/menubar/RepositoryTaskSource.h"
#include "features/menubar/StatusItemActions.h"
#include "features/menubar/StatusItemController.h"
#include "features/reminders/ReminderPresentation.h"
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
#include "support/ActivityLog.h"
#include "support/ClickUpLinks.h"
#include "support/LibsecretKeychain.h"
#include "support/Sound.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlEngine>

namespace tavril {
namespace {

Q_LOGGING_CATEGORY(lcApp, "tavrilon.app")

// Runs the launch's refresh and then one poll; a fire-and-forget task catches what it could throw.
QCoro::Task<> refreshThenPoll(QPointer<AppEnvironment> env) {
    try {
        co_await env->repo().refreshAll();
        if (env) {
            env->sync().pollNow();
            emit env->launchRefreshFinished();
        }
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Tavrilon: error en la primera actualización:" << error.what();
    }
}

QCoro::Task<> refreshAll(QPointer<AppEnvironment> env) {
    try {
        if (env) {
            co_await env->repo().refreshAll();
        }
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
    m_popoverModel = std::make_unique<PopoverModel>(clock);
    m_windows = std::make_unique<WindowManager>(*m_defaults, scheduler);
    m_settings = std::make_unique<AppSettings>(*m_defaults);
    m_accounts = std::make_unique<AccountStore>(*m_defaults, *m_platform.keychain);
    m_store = std::make_unique<JSONEntryStore>(support + QStringLiteral("/entries.json"), clock);
    m_tracker = std::make_unique<TimeTracker>(*m_store, clock, scheduler, m_platform.calendar);
    m_repo = std::make_unique<TaskRepository>(
        *m_settings, *m_accounts, *m_platform.keychain, clock, scheduler,
        TaskRepository::clickUpProviderFactory(m_network.get(), ClickUpAPI::baseUrlFromEnvironment()),
        support);
    m_sync = std::make_unique<ClickUpSyncService>(*m_settings, *m_tracker, *m_repo, clock, scheduler);
    m_reminders = std::make_unique<ReminderScheduler>(*m_settings, *m_tracker, *m_platform.idleTime, clock,
                                                      scheduler, m_platform.calendar);
    m_hidden = std::make_unique<HiddenTasksService>(*m_tracker, support, clock, m_platform.calendar);
    m_activityLog = std::make_unique<ActivityLog>(support, clock);
    m_links = std::make_unique<ClickUpLinks>();
    m_taskSource = std::make_unique<RepositoryTaskSource>(*m_repo, *m_accounts);
    m_bubbleEngine = std::make_unique<QQmlEngine>();
    prepareQmlEngine(*m_bubbleEngine);
    m_bubbles =
        std::make_unique<ReminderPresentation>(*m_tracker, *m_settings, clock, scheduler, *m_platform.sound,
                                               BubblePanelController::quickSurfaces(*m_bubbleEngine));
    m_statusController =
        std::make_unique<StatusItemController>(*m_tracker, *m_settings, *m_accounts, scheduler);
    PanelContext panel{*m_tracker, *m_taskSource, *m_settings, *m_popoverModel,
                       *m_hidden,  *m_accounts,   clock,       m_platform.calendar};
    m_statusActions = std::make_unique<StatusItemActions>(panel, *m_links, *m_activityLog, scheduler,
                                                          StatusItemActions::Hooks{});

    wire();
    m_statusController->start();
    startLaunchWork();
}

AppEnvironment::~AppEnvironment() = default;

void AppEnvironment::wire() {
    // Every closure holds the root weakly: once it is gone they do nothing (and answer false).
    const QPointer<AppEnvironment> self(this);
    StatusItemActions::Hooks panelHooks;
    panelHooks.reminderUp = [self] { return self && self->m_bubbles->isReminderUp(); };
    panelHooks.nudgeBubble = [self] {
        if (self) {
            self->m_bubbles->nudge();
        }
    };
    panelHooks.closeBubble = [self] {
        if (self) {
            self->m_bubbles->bubble().close(true);
        }
    };
    panelHooks.showToast = [self](const QString& text, const QString& symbol, bool important) {
        if (self) {
            self->m_bubbles->showToast(text, symbol, important);
        }
    };
    panelHooks.openReports = [self] {
        if (self) {
            self->m_windows->showReports();
        }
    };
    panelHooks.openSettings = [self] {
        if (self) {
            self->m_windows->showSettings();
        }
    };
    panelHooks.pollNow = [self] {
        if (self) {
            self->m_sync->pollNow();
        }
    };
    panelHooks.quit = [] { QCoreApplication::quit(); };
    m_statusActions->setHooks(std::move(panelHooks));
    m_statusActions->attach(*m_statusController);

    ReminderPresentation::Hooks bubbleHooks;
    bubbleHooks.anchor = [self] {
        return self ? QRectF(self->m_statusController->anchorGeometry()) : QRectF();
    };
    bubbleHooks.isMainPanelVisible = [self] {
        return self && self->m_statusActions->mainPanel().isVisible();
    };
    bubbleHooks.closeMainPanel = [self] {
        if (self) {
            self->m_statusActions->mainPanel().close();
        }
    };
    bubbleHooks.showMain = [self] {
        if (self) {
            self->m_statusActions->showMain(false);
        }
    };
    bubbleHooks.completeCurrent = [self] {
        if (self) {
            self->m_statusActions->completeCurrent();
        }
    };
    m_bubbles->setHooks(std::move(bubbleHooks));

    m_reminders->present = [self](const ReminderPrompt& prompt) {
        return self && self->m_bubbles->showReminder(prompt);
    };
    m_reminders->isUIBusy = [self] { return self && self->m_bubbles->isBusy(); };
    m_sync->onRemoteChange = [self](const QString& text) {
        if (self) {
            self->m_bubbles->showToast(text, QStringLiteral("arrow.triangle.2.circlepath"), false);
        }
    };
    if (m_platform.grabHotKey) {
        m_hotKey = std::make_unique<HotKey>(HotKey::TKeyCode, HotKey::TogglePanelModifiers,
                                            HotKey::TogglePanelId, [self] {
                                                if (self) {
                                                    self->m_statusActions->toggleMain();
                                                }
                                            });
    }
}

void AppEnvironment::startLaunchWork() {
    refreshThenPoll(QPointer(this));
    if (const auto& skipped = m_store->skippedOnLoad()) {
        // Told once, after the status item is up to hang the notice from.
        m_platform.scheduler->post([self = QPointer(this), text = skipped->notice(m_store->path())] {
            if (self) {
                self->m_bubbles->showToast(text, QStringLiteral("exclamationmark.triangle"), true);
            }
        });
    }
    // A first run: nothing is connected yet, so the settings window comes up to connect ClickUp.
    if (m_repo->providers().isEmpty()) {
        m_firstRunSettings = m_platform.scheduler->after(firstRunSettingsDelay, [self = QPointer(this)] {
            if (self) {
                self->m_windows->showSettings();
            }
        });
    }
}

void AppEnvironment::clickUpConnectionChanged() {
    m_repo->rebuildProviders();
    m_sync->resetLastSeen();
    m_sync->pollNow();
    refreshAll(QPointer(this));
}

void AppEnvironment::reopen() {
    // The panel comes with the menu-bar panel; until then the status item is what the user sees.
}

void AppEnvironment::testReminder() {
    m_reminders->prompt(true);
}

} // namespace tavril
