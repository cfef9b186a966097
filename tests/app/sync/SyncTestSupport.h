#pragma once

#include "FakeTimerProvider.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "services/AppSettings.h"
#include "services/ClickUpSyncService.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"
#include "storage/EntryStore.h"

#include <QTemporaryDir>

#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace tavril::testing {

// The environments and their remote timers as the sync service sees them, with a record of what it asked
// for.
class FakeConnections final : public SyncConnections {
public:
    QList<ClickUpAccount> accountList;
    std::map<QString, std::shared_ptr<RemoteTimerProvider>> providers;
    QStringList activated;
    QList<TaskRef> remembered;

    QList<ClickUpAccount> accounts() const override { return accountList; }
    std::map<QString, std::shared_ptr<RemoteTimerProvider>> timerProviders() const override {
        return providers;
    }
    void setActive(const QString& accountId) override { activated.append(accountId); }
    void remember(const TaskRef& task) override { remembered.append(task); }
};

inline ClickUpAccount makeAccount(const QString& id, const QString& name) {
    ClickUpAccount account;
    account.id = id;
    account.name = name;
    account.teamId = QStringLiteral("team-") + id;
    return account;
}

inline TaskRef clickUpTask(const QString& id, std::optional<QString> accountId) {
    TaskRef task;
    task.id = id;
    task.name = QStringLiteral("Tarea ") + id;
    task.source = TaskSource::clickup;
    task.accountId = std::move(accountId);
    return task;
}

inline TaskRef localTask(const QString& id) {
    TaskRef task;
    task.id = id;
    task.name = QStringLiteral("Local ") + id;
    task.source = TaskSource::local;
    return task;
}

inline RemoteTimer remoteTimer(const QString& remoteId, const TaskRef& task, std::optional<QDateTime> start) {
    return RemoteTimer{remoteId, task.id, task, std::move(start)};
}

// A tracker on an in-memory store, the settings on a temporary defaults file, environments A ("Acme")
// and, when asked, B ("Beta"), each with its own fake remote timer, all on the manual clock and scheduler.
// The service is built by the test (build()) so it can arrange things first.
class SyncTest : public ::testing::Test {
protected:
    using Milliseconds = std::chrono::milliseconds;

    SyncTest()
        : defaults(dir.filePath(QStringLiteral("defaults.json")))
        , settings(defaults)
        , tracker(store, clock, scheduler, [] { return Calendar::fixed("UTC"); }) {}

    // Connects environment A, and B when asked, with immediate or deferred remote timers.
    void connect(bool withB = false, bool deferred = false) {
        a = std::make_shared<FakeTimerProvider>(QStringLiteral("A"), log, deferred);
        connections.accountList = {makeAccount(QStringLiteral("A"), QStringLiteral("Acme"))};
        connections.providers = {{QStringLiteral("A"), a}};
        if (withB) {
            b = std::make_shared<FakeTimerProvider>(QStringLiteral("B"), log, deferred);
            connections.accountList.append(makeAccount(QStringLiteral("B"), QStringLiteral("Beta")));
            connections.providers[QStringLiteral("B")] = b;
        }
    }

    // The test's end is a quit: calls still waiting end (as cancelled) while the service is there.
    void TearDown() override {
        for (const auto& provider : {a, b}) {
            if (provider) {
                provider->cancelWaiting();
            }
        }
    }

    ClickUpSyncService& build() {
        service = std::make_unique<ClickUpSyncService>(settings, tracker, connections, clock, scheduler);
        QObject::connect(service.get(), &ClickUpSyncService::remoteChanged,
                         [this](const QString& text) { notices.append(text); });
        QObject::connect(service.get(), &ClickUpSyncService::mirrorFailed,
                         [this](const QString& text) { failures.append(text); });
        return *service;
    }

    // Starts a poll and keeps it, so a deferred poll can be answered later.
    void startPoll() { polls.push_back(service->poll()); }

    QDateTime at(int hour, int minute, int second = 0) const {
        return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second), QTimeZone::utc());
    }

    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
    ManualScheduler scheduler{clock};
    InMemoryEntryStore store;
    UserDefaults defaults;
    AppSettings settings;
    TimeTracker tracker;
    FakeConnections connections;
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<FakeTimerProvider> a;
    std::shared_ptr<FakeTimerProvider> b;
    std::unique_ptr<ClickUpSyncService> service;
    QStringList notices;
    // What the user was told about pushes that failed.
    QStringList failures;
    std::vector<QCoro::Task<>> polls;
};

} // namespace tavril::testing
