#pragma once

#include "AsyncTest.h"
#include "FakeClickUpServer.h"
#include "InMemoryKeychain.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "clickup/ClickUpAPI.h"
#include "clickup/ClickUpProvider.h"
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
    // `timeout`: the clients' longest wait for an answer.
    explicit ClickUpRoundTripTest(std::chrono::milliseconds timeout = ClickUpAPI::defaultTimeout)
        : defaults(dir.filePath(QStringLiteral("defaults.json")))
        , settings(defaults)
        , accounts(defaults, keychain)
        , tracker(store, clock, scheduler, [] { return Calendar::fixed("UTC"); }) {
        agency = addWorkspace(QStringLiteral("Agencia"), QStringLiteral("1"), QStringLiteral("pk_agencia"));
        personal =
            addWorkspace(QStringLiteral("Personal"), QStringLiteral("2"), QStringLiteral("pk_personal"));
        QDir().mkpath(dir.filePath(QStringLiteral("support")));
        repository = std::make_unique<TaskRepository>(settings, accounts, keychain, clock, scheduler,
                                                      providerFactory(timeout),
                                                      dir.filePath(QStringLiteral("support")));
        service = std::make_unique<ClickUpSyncService>(settings, tracker, *repository, clock, scheduler);
        QObject::connect(service.get(), &ClickUpSyncService::remoteChanged,
                         [this](const QString& text) { notices.append(text); });
        QObject::connect(service.get(), &ClickUpSyncService::mirrorFailed,
                         [this](const QString& text) { failures.append(text); });
    }

    // The application's ClickUp providers, over the fake server, with the given time-out.
    TaskRepository::ProviderFactory providerFactory(std::chrono::milliseconds timeout) {
        if (timeout == ClickUpAPI::defaultTimeout) {
            return TaskRepository::clickUpProviderFactory(&network, server.baseUrl());
        }
        return [this, timeout](const ClickUpAccount& account,
                               const QString& token) -> std::shared_ptr<TaskAndTimerProvider> {
            auto api = std::make_shared<const ClickUpAPI>(token, &network, server.baseUrl(), timeout);
            return std::make_shared<ClickUpProvider>(std::move(api), account.id,
                                                     account.teamId.value_or(QString()), account.userId,
                                                     account.onlyMyTasks, account.spaceIds, 15);
        };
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
