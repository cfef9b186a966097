#pragma once

#include "AsyncTest.h"
#include "FakeClickUpServer.h"
#include "InMemoryKeychain.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "clickup/ClickUpAPI.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/ClickUpSyncService.h"
#include "services/TaskRepository.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"
#include "storage/EntryStore.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

namespace tavril::testing {

// The application's wiring: the sync service over the task repository, whose real ClickUp providers talk
// HTTP to the fake server, for two environments ("Agencia", active, and "Personal").
class ClickUpRoundTripTest : public ::testing::Test {
protected:
    // `timeout`: the clients' longest wait for an answer. `deadlinesOnManualClock`: the whole time of a
    // request runs on the manual clock (otherwise on the event loop's real timers).
    explicit ClickUpRoundTripTest(std::chrono::milliseconds timeout = ClickUpAPI::defaultTimeout,
                                  bool deadlinesOnManualClock = false)
        : defaults(dir.filePath(QStringLiteral("defaults.json")))
        , settings(defaults)
        , accounts(defaults, keychain)
        , tracker(store, clock, scheduler, [] { return Calendar::fixed("UTC"); }) {
        agency = addWorkspace(QStringLiteral("Agencia"), QStringLiteral("1"), QStringLiteral("pk_agencia"));
        personal =
            addWorkspace(QStringLiteral("Personal"), QStringLiteral("2"), QStringLiteral("pk_personal"));
        QDir().mkpath(dir.filePath(QStringLiteral("support")));
        repository = std::make_unique<TaskRepository>(
            settings, accounts, keychain, clock, scheduler,
            TaskRepository::clickUpProviderFactory(&network, server.baseUrl(),
                                                   deadlinesOnManualClock ? &scheduler : nullptr, timeout),
            dir.filePath(QStringLiteral("support")));
        service = std::make_unique<ClickUpSyncService>(settings, tracker, *repository, clock, scheduler);
        QObject::connect(service.get(), &ClickUpSyncService::remoteChanged,
                         [this](const QString& text) { notices.append(text); });
        QObject::connect(service.get(), &ClickUpSyncService::mirrorFailed,
                         [this](const QString& text) { failures.append(text); });
    }

    ClickUpAccount addWorkspace(const QString& name, const QString& teamId, const QString& token) {
        ClickUpAccount account = accounts.add(name);
        account.teamId = teamId;
        account.userId = 42;
        accounts.update(account);
        keychain.set(token, account.tokenKey());
        return account;
    }

    void showTimer(const QString& teamId, const QByteArray& entry) {
        server.route("GET", QStringLiteral("team/%1/time_entries/current").arg(teamId),
                     FakeReply::json("{\"data\":" + entry + "}"));
    }

    QTemporaryDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    FakeClickUpServer server;
    QNetworkAccessManager network;
    UserDefaults defaults;
    AppSettings settings;
    InMemoryKeychain keychain;
    AccountStore accounts;
    InMemoryEntryStore store;
    TimeTracker tracker;
    ClickUpAccount agency;
    ClickUpAccount personal;
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<ClickUpSyncService> service;
    QStringList notices;
    // What the user was told about changes that did not reach ClickUp.
    QStringList failures;
};

} // namespace tavril::testing
