#pragma once

#include "FakeProvider.h"

#include "AsyncTest.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"

#include "InMemoryKeychain.h"
#include "models/ClickUpAccount.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/TaskRepository.h"
#include "services/UserDefaults.h"
#include "storage/CodableFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tavril::testing {

inline TaskRef clickUpTask(const QString& id, const QString& name,
                           std::optional<QString> accountId = std::nullopt) {
    TaskRef task;
    task.id = id;
    task.name = name;
    task.source = TaskSource::clickup;
    task.accountId = std::move(accountId);
    return task;
}

inline ProjectList projectList(const QString& id, const QString& listName,
                               std::optional<QString> accountId = std::nullopt) {
    ProjectList list;
    list.id = id;
    list.location.spaceId = QStringLiteral("s1");
    list.location.spaceName = QStringLiteral("Espacio");
    list.location.listId = id;
    list.location.listName = listName;
    list.siblingCount = 1;
    list.accountId = std::move(accountId);
    return list;
}

inline QStringList namesOf(const QList<TaskRef>& tasks) {
    QStringList names;
    for (const TaskRef& task : tasks) {
        names << task.name;
    }
    return names;
}

inline QStringList idsOf(const QList<ProjectList>& lists) {
    QStringList ids;
    for (const ProjectList& list : lists) {
        ids << list.id;
    }
    return ids;
}

// A repository over a temporary support folder, a settings file of its own, the in-memory keyring and the
// manual clock and scheduler. Every provider the repository builds is a FakeProvider, kept here.
class RepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        support = dir.filePath(QStringLiteral("support"));
        ASSERT_TRUE(QDir().mkpath(support));
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")), &clock);
        settings = std::make_unique<AppSettings>(*defaults);
        accounts = std::make_unique<AccountStore>(*defaults, keychain);
    }

    // The test's end is a quit: answers still outstanding fail (as cancelled) while the repository is there.
    void TearDown() override {
        for (const auto& provider : built) {
            provider->cancelOutstanding();
        }
    }

    // A new environment; connected means a token in the keyring and a workspace.
    ClickUpAccount addEnvironment(const QString& name, bool withToken = true, bool withWorkspace = true) {
        ClickUpAccount account = accounts->add(name);
        if (withWorkspace) {
            account.teamId = QStringLiteral("team-") + name;
            accounts->update(account);
        }
        if (withToken) {
            keychain.set(QStringLiteral("token-") + name, account.tokenKey());
        }
        return account;
    }

    TaskRepository& makeRepository() {
        repo.reset();
        repo = std::make_unique<TaskRepository>(
            *settings, *accounts, keychain, clock, scheduler,
            [this](const ClickUpAccount& account, const QString&) {
                auto provider = std::make_shared<FakeProvider>(account.id);
                built.push_back(provider);
                return provider;
            },
            support);
        return *repo;
    }

    // The provider the repository holds now for the environment.
    FakeProvider& providerOf(const ClickUpAccount& account) {
        // The first refresh reads the tokens; asked before it, the provider is read here.
        EXPECT_TRUE(settle(repo->loadProviders()).value.value_or(false));
        auto provider = repo->providers().value(account.id);
        EXPECT_TRUE(provider) << "no provider for " << account.name.toStdString();
        return dynamic_cast<FakeProvider&>(*provider);
    }

    // Starts a refresh and answers it with these lists and tasks.
    void refreshWith(const ClickUpAccount& account, QList<ProjectList> lists, QList<TaskRef> tasks) {
        auto running = repo->refresh(account);
        FakeProvider& provider = providerOf(account);
        provider.projectFetches.back().answer.resolve(std::move(lists));
        provider.taskFetches.back().answer.resolve(std::move(tasks));
        ASSERT_TRUE(settle(std::move(running)).succeeded());
    }

    QString supportFile(const QString& name) const { return QDir(support).filePath(name); }

    template <typename T>
    std::optional<T> readFile(const QString& name) const {
        return CodableFile<T>::cache(supportFile(name)).load();
    }
    template <typename T>
    void writeFile(const QString& name, const T& value) const {
        ASSERT_TRUE(CodableFile<T>::cache(supportFile(name)).save(value));
    }
    void writeRaw(const QString& name, const QByteArray& bytes) const {
        QFile file(supportFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
    QString support;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    InMemoryKeychain keychain;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AccountStore> accounts;
    std::vector<std::shared_ptr<FakeProvider>> built;
    std::unique_ptr<TaskRepository> repo;
};

} // namespace tavril::testing
