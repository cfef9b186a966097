#include "services/AccountStore.h"

#include "services/UserDefaults.h"
#include "support/InMemoryKeychain.h"

#include "LogCapture.h"
#include "core/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace tavril {
namespace {

const QString kAccounts = QStringLiteral("clickup.accounts");
const QString kActive = QStringLiteral("clickup.activeAccount");

class AccountStoreTest : public ::testing::Test {
protected:
    void storeDefaults(const QJsonObject& values) {
        QDir().mkpath(dir.path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }
    // A fresh launch: defaults read again from the file, same keyring.
    AccountStore& launch() {
        store.reset();
        defaults = std::make_unique<UserDefaults>(path);
        store = std::make_unique<AccountStore>(*defaults, keychain);
        return *store;
    }
    QJsonObject onDisk() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }
    static ClickUpAccount account(const QString& id, int colorIndex) {
        return ClickUpAccount{
            .id = id, .name = id, .colorIndex = colorIndex, .spaceIds = {}, .onlyMyTasks = true};
    }
    static QJsonArray stored(const QList<ClickUpAccount>& accounts) {
        QJsonArray array;
        for (const ClickUpAccount& a : accounts) {
            array.append(a.toJson());
        }
        return array;
    }

    QTemporaryDir dir{testing::TestEnvironment::instance()->root() + QStringLiteral("/accounts-XXXXXX")};
    QString path = dir.path() + QStringLiteral("/defaults.json");
    InMemoryKeychain keychain;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AccountStore> store;
};

TEST_F(AccountStoreTest, AFirstLaunchHasNoEnvironmentAndWritesNothing) {
    AccountStore& accounts = launch();
    EXPECT_TRUE(accounts.accounts().isEmpty());
    EXPECT_EQ(accounts.activeId(), std::nullopt);
    EXPECT_EQ(accounts.active(), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AccountStoreTest, AddingMakesTheFirstEnvironmentActive) {
    AccountStore& accounts = launch();
    QSignalSpy listChanged(&accounts, &AccountStore::accountsChanged);
    QSignalSpy activeChanged(&accounts, &AccountStore::activeIdChanged);

    const ClickUpAccount first = accounts.add(QStringLiteral("  Trabajo "));
    EXPECT_EQ(first.name, QStringLiteral("  Trabajo ")); // as typed, not trimmed
    EXPECT_EQ(first.colorIndex, 0);
    EXPECT_TRUE(first.onlyMyTasks);
    EXPECT_TRUE(first.spaceIds.isEmpty());
    EXPECT_EQ(first.teamId, std::nullopt);
    EXPECT_EQ(first.userId, std::nullopt);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(first.id)
                    .hasMatch());
    EXPECT_EQ(accounts.activeId(), first.id);
    EXPECT_EQ(onDisk().value(kActive), QJsonValue(first.id));

    const ClickUpAccount second = accounts.add(QStringLiteral("Casa"));
    EXPECT_EQ(second.colorIndex, 1);
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(accounts.activeId(), first.id);
    EXPECT_EQ(listChanged.count(), 2);
    EXPECT_EQ(activeChanged.count(), 1);

    EXPECT_EQ(launch().accounts(), (QList<ClickUpAccount>{first, second}));
    EXPECT_EQ(store->active(), first);
}

TEST_F(AccountStoreTest, ANewEnvironmentTakesTheFirstFreeColour) {
    struct Case {
        QList<int> used;
        int expected;
    };
    const Case cases[] = {
        {{0, 1, 2}, 3},
        {{1, 5}, 0},
        {{9, 0}, 1}, // outside the palette: blocks nothing
        {{0, 1, 2, 3, 4, 5, 6, 7}, 0},
        {{0, 1, 2, 3, 4, 5, 6, 7, 7}, 1},
    };
    for (const Case& c : cases) {
        QList<ClickUpAccount> existing;
        for (int index : c.used) {
            existing.append(account(QStringLiteral("E%1").arg(existing.size()), index));
        }
        storeDefaults({{kAccounts, stored(existing)}});
        EXPECT_EQ(launch().add(QStringLiteral("Nuevo")).colorIndex, c.expected) << c.used.size();
    }
}

TEST_F(AccountStoreTest, AnUnchangedUpdateNeitherWritesNorSignals) {
    AccountStore& accounts = launch();
    const ClickUpAccount added = accounts.add(QStringLiteral("Trabajo"));
    QSignalSpy listChanged(&accounts, &AccountStore::accountsChanged);
    QSignalSpy written(defaults.get(), &UserDefaults::valueChanged);
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QFile::remove(path); // any write at all would bring it back

    accounts.update(added);
    accounts.update(account(QStringLiteral("unknown"), 3));
    EXPECT_EQ(listChanged.count(), 0);
    EXPECT_EQ(written.count(), 0);
    EXPECT_FALSE(QFile::exists(path));

    ClickUpAccount connected = added;
    connected.teamId = QStringLiteral("9001");
    connected.userId = 42;
    connected.spaceIds = {QStringLiteral("s2"), QStringLiteral("s1")};
    accounts.update(connected);
    EXPECT_EQ(listChanged.count(), 1);
    EXPECT_EQ(launch().accounts(), QList<ClickUpAccount>{connected});
    EXPECT_FALSE(before.isEmpty());
}

TEST_F(AccountStoreTest, RemovingTheActiveEnvironmentActivatesTheFirstLeft) {
    AccountStore& accounts = launch();
    const ClickUpAccount a = accounts.add(QStringLiteral("A"));
    const ClickUpAccount b = accounts.add(QStringLiteral("B"));
    const ClickUpAccount c = accounts.add(QStringLiteral("C"));
    for (const ClickUpAccount& each : {a, b, c}) {
        ASSERT_TRUE(keychain.set(QStringLiteral("pk_") + each.name, each.tokenKey()));
    }
    accounts.setActive(b.id);
    EXPECT_EQ(onDisk().value(kActive), QJsonValue(b.id));
    QSignalSpy activeChanged(&accounts, &AccountStore::activeIdChanged);

    // Not the active one: only the list changes.
    accounts.remove(c.id);
    EXPECT_EQ(accounts.activeId(), b.id);
    EXPECT_EQ(activeChanged.count(), 0);
    EXPECT_EQ(keychain.get(c.tokenKey()), std::nullopt);

    accounts.remove(b.id);
    EXPECT_EQ(accounts.activeId(), a.id);
    EXPECT_EQ(onDisk().value(kActive), QJsonValue(a.id));
    EXPECT_EQ(activeChanged.count(), 1);
    EXPECT_EQ(keychain.get(b.tokenKey()), std::nullopt);
    EXPECT_EQ(keychain.get(a.tokenKey()), QStringLiteral("pk_A"));

    accounts.remove(a.id);
    EXPECT_EQ(accounts.activeId(), std::nullopt);
    EXPECT_EQ(accounts.active(), std::nullopt);
    EXPECT_FALSE(onDisk().contains(kActive));
    EXPECT_EQ(onDisk().value(kAccounts), QJsonValue(QJsonArray{}));
    EXPECT_TRUE(keychain.items().isEmpty());
}

TEST_F(AccountStoreTest, RemovingAnUnknownIdTouchesNothing) {
    AccountStore& accounts = launch();
    const ClickUpAccount a = accounts.add(QStringLiteral("A"));
    ASSERT_TRUE(keychain.set(QStringLiteral("pk_stays"), QStringLiteral("clickup.token.ghost")));
    QSignalSpy listChanged(&accounts, &AccountStore::accountsChanged);
    accounts.remove(QStringLiteral("ghost"));
    EXPECT_EQ(listChanged.count(), 0);
    EXPECT_EQ(keychain.get(QStringLiteral("clickup.token.ghost")), QStringLiteral("pk_stays"));
    EXPECT_EQ(accounts.accounts(), QList<ClickUpAccount>{a});
}

TEST_F(AccountStoreTest, AnEnvironmentIsRemovedEvenWhenItsTokenCannotBeDeleted) {
    AccountStore& accounts = launch();
    const ClickUpAccount a = accounts.add(QStringLiteral("A"));
    ASSERT_TRUE(keychain.set(QStringLiteral("pk_A"), a.tokenKey()));
    keychain.setFailing(true);
    testing::LogCapture log;
    accounts.remove(a.id);
    EXPECT_TRUE(accounts.accounts().isEmpty());
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_FALSE(log.joined().contains(QStringLiteral("pk_A")));
}

TEST_F(AccountStoreTest, SetActiveIgnoresUnknownAndCurrentIds) {
    AccountStore& accounts = launch();
    const ClickUpAccount a = accounts.add(QStringLiteral("A"));
    QSignalSpy activeChanged(&accounts, &AccountStore::activeIdChanged);
    accounts.setActive(a.id);
    accounts.setActive(QStringLiteral("ghost"));
    EXPECT_EQ(activeChanged.count(), 0);
    EXPECT_EQ(accounts.activeId(), a.id);
}

TEST_F(AccountStoreTest, AStaleActiveIdFallsBackToTheFirstInMemoryOnly) {
    storeDefaults({{kAccounts, stored({account("A", 0), account("B", 1)})}, {kActive, "gone"}});
    AccountStore& accounts = launch();
    EXPECT_EQ(accounts.activeId(), QStringLiteral("A"));
    EXPECT_EQ(accounts.active()->id, QStringLiteral("A"));
    EXPECT_EQ(onDisk().value(kActive), QJsonValue("gone"));
    accounts.setActive(QStringLiteral("B"));
    EXPECT_EQ(onDisk().value(kActive), QJsonValue("B"));

    storeDefaults({{kAccounts, stored({account("A", 0), account("B", 1)})}, {kActive, "B"}});
    EXPECT_EQ(launch().activeId(), QStringLiteral("B"));
}

struct LegacyCase {
    const char* name;
    QJsonObject legacy;
    QString expectedName;
    std::optional<QString> teamName;
    std::optional<qint64> userId;
    bool onlyMyTasks;
};

TEST_F(AccountStoreTest, TheSingleEnvironmentIsMigratedOnce) {
    const LegacyCase cases[] = {
        {"nothing but the token", {}, QStringLiteral("ClickUp"), std::nullopt, std::nullopt, true},
        {"every key",
         {{"clickup.teamName", "Acme"},
          {"clickup.teamId", "9001"},
          {"clickup.userId", 42},
          {"clickup.userName", "Ana"},
          {"clickup.onlyMyTasks", false}},
         QStringLiteral("Acme"),
         QStringLiteral("Acme"),
         42,
         false},
        {"user id as text, filter not a Boolean",
         {{"clickup.userId", "42"}, {"clickup.onlyMyTasks", "false"}},
         QStringLiteral("ClickUp"),
         std::nullopt,
         std::nullopt,
         true},
    };
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(c.name);
        keychain = InMemoryKeychain();
        ASSERT_TRUE(keychain.set(QStringLiteral("pk_legacy_ñ"), QStringLiteral("clickup.token")));
        storeDefaults(c.legacy);

        AccountStore& accounts = launch();
        ASSERT_EQ(accounts.accounts().size(), 1);
        const ClickUpAccount migrated = accounts.accounts().first();
        EXPECT_EQ(migrated.name, c.expectedName);
        EXPECT_EQ(migrated.teamName, c.teamName);
        EXPECT_EQ(migrated.userId, c.userId);
        EXPECT_EQ(migrated.onlyMyTasks, c.onlyMyTasks);
        EXPECT_EQ(migrated.colorIndex, 0);
        EXPECT_TRUE(migrated.spaceIds.isEmpty());
        EXPECT_EQ(migrated.teamId,
                  c.legacy.contains("clickup.teamId") ? std::optional<QString>("9001") : std::nullopt);
        EXPECT_EQ(keychain.get(migrated.tokenKey()), QStringLiteral("pk_legacy_ñ"));
        EXPECT_EQ(keychain.get(QStringLiteral("clickup.token")), QStringLiteral("pk_legacy_ñ"));
        // Active in memory only; the legacy keys stay where they were.
        EXPECT_EQ(accounts.activeId(), migrated.id);
        const QJsonObject disk = onDisk();
        EXPECT_FALSE(disk.contains(kActive));
        for (auto it = c.legacy.begin(); it != c.legacy.end(); ++it) {
            EXPECT_EQ(disk.value(it.key()), it.value()) << it.key().toStdString();
        }
        // Once: the next launch reads the stored environment.
        EXPECT_EQ(launch().accounts(), QList<ClickUpAccount>{migrated});
    }
}

TEST_F(AccountStoreTest, MigrationRunsOnlyWithoutAReadableList) {
    ASSERT_TRUE(keychain.set(QStringLiteral("pk_legacy"), QStringLiteral("clickup.token")));
    // An empty list is a list: nothing to migrate.
    storeDefaults({{kAccounts, QJsonArray{}}});
    EXPECT_TRUE(launch().accounts().isEmpty());

    // A list with one unreadable environment counts as none at all.
    QJsonObject broken = account("A", 0).toJson();
    broken.remove(QStringLiteral("onlyMyTasks"));
    storeDefaults({{kAccounts, QJsonArray{account("B", 1).toJson(), broken}}});
    ASSERT_EQ(launch().accounts().size(), 1);
    EXPECT_EQ(store->accounts().first().name, QStringLiteral("ClickUp"));
}

TEST_F(AccountStoreTest, UndecodableDataWithoutALegacyTokenStaysUntilTheNextSave) {
    storeDefaults({{kAccounts, "not a list"}});
    AccountStore& accounts = launch();
    EXPECT_TRUE(accounts.accounts().isEmpty());
    EXPECT_EQ(onDisk().value(kAccounts), QJsonValue("not a list"));
    accounts.add(QStringLiteral("Nuevo"));
    EXPECT_TRUE(onDisk().value(kAccounts).isArray());
}

TEST_F(AccountStoreTest, AMigrationWhoseTokenCannotBeCopiedIsTriedAgainNextLaunch) {
    ASSERT_TRUE(keychain.set(QStringLiteral("pk_legacy"), QStringLiteral("clickup.token")));
    storeDefaults({{"clickup.teamName", "Acme"}});
    // Reads work, writes fail: a keyring that refuses new items.
    class ReadOnlyKeychain final : public Keychain {
    public:
        explicit ReadOnlyKeychain(Keychain& inner)
            : m_inner(inner) {}
        std::optional<QString> get(const QString& key) override { return m_inner.get(key); }
        bool set(const std::optional<QString>&, const QString&) override { return false; }

    private:
        Keychain& m_inner;
    } readOnly(keychain);
    {
        testing::LogCapture log;
        UserDefaults refusing(path);
        const AccountStore accounts(refusing, readOnly);
        EXPECT_TRUE(accounts.accounts().isEmpty());
        EXPECT_FALSE(onDisk().contains(kAccounts));
        EXPECT_FALSE(log.joined().contains(QStringLiteral("pk_legacy")));
    }
    EXPECT_EQ(launch().accounts().size(), 1);
}

} // namespace
} // namespace tavril
