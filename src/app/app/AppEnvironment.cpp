#include "app/AppEnvironment.h"

#include "app/WindowManager.h"
#include "clickup/ClickUpAPI.h"
#include "features/menubar/StatusItemController.h"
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
#include "support/LibsecretKeychain.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPointer>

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

    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setTransferTimeout(static_cast<int>(ClickUpAPI::defaultTimeout.count()));
    m_defaults = std::make_unique<UserDefaults>(m_platform.defaultsPath, &clock);

    // The order matters: each service takes the ones built before it.
    m_windows = std::make_unique<WindowManager>(*m_defaults, scheduler);
    m_settings = std::make_unique<AppSettings>(*m_defaults);
    m_accounts = std::make_unique<AccountStore>(*m_defaults, *m_platform.keychain);
    m_store = std::make_unique<JSONEntryStore>(support + QStringLiteral("/entries.json"), clock);
    m_tracker = std::make_unique<TimeTracker>(*m_store, clock, scheduler, m_platform.calendar);
    m_repo = std::make_unique<TaskRepository>(
        *m_settings, *m_accounts, *m_platform.keychain, clock, scheduler,
        TaskRepository::clickUpProviderFactory(m_network.get(), ClickUpAPI::baseUrlFromEnvironment()),
        support);
    m_syncConnections = std::make_unique<RepositorySyncConnections>(*m_repo);
    m_sync =
        std::make_unique<ClickUpSyncService>(*m_settings, *m_tracker, *m_syncConnections, clock, scheduler);
    m_reminders = std::make_unique<ReminderScheduler>(*m_settings, *m_tracker, *m_platform.idleTime, clock,
                                                      scheduler, m_platform.calendar);
    m_hidden = std::make_unique<HiddenTasksService>(*m_tracker, support, clock, m_platform.calendar);
    m_activityLog = std::make_unique<ActivityLog>(support, clock);
    m_statusController =
        std::make_unique<StatusItemController>(*m_tracker, *m_settings, *m_accounts, scheduler);

    wire();
    m_statusController->start();
    startLaunchWork();
}

AppEnvironment::~AppEnvironment() = default;

void AppEnvironment::wire() {
    m_sync->onRemoteChange = [self = QPointer(this)](const QString& text) {
        if (self) {
            self->showToast(text, QStringLiteral("arrow.triangle.2.circlepath"), false);
        }
    };
    if (m_platform.grabHotKey) {
        m_hotKey = std::make_unique<HotKey>(HotKey::TKeyCode, HotKey::TogglePanelModifiers,
                                            HotKey::TogglePanelId, [self = QPointer(this)] {
                                                if (self) {
                                                    self->reopen();
                                                }
                                            });
    }
}

void AppEnvironment::startLaunchWork() {
    refreshThenPoll(QPointer(this));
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

void AppEnvironment::showToast(const QString& text, const QString& symbol, bool important) {
    qCInfo(lcApp).noquote() << "Aviso:" << text << symbol << (important ? "(importante)" : "");
}

} // namespace tavril
