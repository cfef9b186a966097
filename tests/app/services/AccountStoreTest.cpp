/*
 * Checks how a list of ClickUp accounts and the active id are kept in a JSON defaults file while
 * each account's token sits in a keychain. A test seeds the file, calls launch() to build a store
 * over it, then compares what the store reports with the file read back, the keychain's items and
 * the signals counted. A second launch() in the same test shows what survived, because path and
 * keychain stay while store and defaults are rebuilt. The later tests lock, hold or fail the
 * keychain to see what removal and the migration of a single older token do while it answers or
 * refuses.
 */
#include "services/AccountStore.h"

#include "InMemoryKeychain.h"
#include "services/UserDefaults.h"

#include "AsyncTest.h"
#include "LogCapture.h"
#include "core/TestEnvironment.h"
#include "storage/RecordCoding.h"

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

// The keys are spelled out as they appear in the file, so a store that wrote under other names
// would fail the tests that look them up on disk.
const QString kAccounts = QStringLiteral("clickup.accounts");
const QString kActive = QStringLiteral("clickup.activeAccount");

// Everything here is built anew for each test, so no file, token or account passes from one test
// to the next. No store exists until a test calls launch().
class AccountStoreTest : public ::testing::Test {
protected:
    // Replaces the whole file, so keys from an earlier call are gone. It has to run before
    // launch(), since a UserDefaults that is already open was filled from the former content.
    void storeDefaults(const QJsonObject& values) {
        QDir().mkpath(dir.path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }
    // A fresh launch: defaults read again from the file, same keyring.
    AccountStore& launch() {
        // The old store goes before the UserDefaults it was built on; replacing defaults first
        // would leave a live store over a destroyed object. Any AccountStore reference from an
        // earlier launch dangles from here on.
        store.reset();
        defaults = std::make_unique<UserDefaults>(path);
        store = std::make_unique<AccountStore>(*defaults, keychain);
        return *store;
    }
    // Parses the file anew on each call, past whatever the store holds in memory. A file that
    // cannot be opened reads as an empty object, so tests about the file's existence ask
    // QFile::exists instead.
    QJsonObject onDisk() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }
    // The name repeats the id, so a seeded account can be recognised by either. Team and user are
    // left unset, as in an account not yet connected.
    static ClickUpAccount account(const QString& id, int colorIndex) {
        return ClickUpAccount{
            .id = id, .name = id, .colorIndex = colorIndex, .spaceIds = {}, .onlyMyTasks = true};
    }
    // Encodes through RecordCoding, so seeded lists have the shape of real records; tests of
    // damaged data alter or replace this result.
    static QJsonArray stored(const QList<ClickUpAccount>& accounts) {
        QJsonArray array;
        for (const ClickUpAccount& a : accounts) {
            array.append(RecordCoding::toJson(a));
        }
        return array;
    }

    // The order of these members matters: path is derived from dir, and destruction runs
    // backwards, so the store goes before the defaults and keychain it was given, and the folder
    // goes last.
    QTemporaryDir dir{testing::TestEnvironment::instance()->root() + QStringLiteral("/accounts-XXXXXX")};
    QString path = dir.path() + QStringLiteral("/defaults.json");
    InMemoryKeychain keychain;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AccountStore> store;
};

// With no file at all, building the store must not create one: reading defaults and finding
// nothing is not a reason to save.
TEST_F(AccountStoreTest, AFirstLaunchHasNoEnvironmentAndWritesNothing) {
    AccountStore& accounts = launch();
    EXPECT_TRUE(accounts.accounts().isEmpty());
    EXPECT_EQ(accounts.activeId(), std::nullopt);
    EXPECT_EQ(accounts.active(), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AccountStoreTest, AddingMakesTheFirstEnvironmentActive) {
    AccountStore& accounts = launch();
    // The spies are attached after the launch, so they count only what the two adds below emit.
    QSignalSpy listChanged(&accounts, &AccountStore::accountsChanged);
    QSignalSpy activeChanged(&accounts, &AccountStore::activeIdChanged);

    const ClickUpAccount first = accounts.add(QStringLiteral("  Trabajo "));
    EXPECT_EQ(first.name, QStringLiteral("  Trabajo ")); // as typed, not trimmed
    EXPECT_EQ(first.colorIndex, 0);
    EXPECT_TRUE(first.onlyMyTasks);
    EXPECT_TRUE(first.spaceIds.isEmpty());
    EXPECT_EQ(first.teamId, std::nullopt);
    EXPECT_EQ(first.userId, std::nullopt);
    // The id is an upper-case UUID without braces, 8-4-4-4-12 digits. QUuid's default text is
    // lower case and in braces, so it would not match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(first.id)
                    .hasMatch());
    EXPECT_EQ(accounts.activeId(), first.id);
    EXPECT_EQ(onDisk().value(kActive), QJsonValue(first.id));

    const ClickUpAccount second = accounts.add(QStringLiteral("Casa"));
    EXPECT_EQ(second.colorIndex, 1);
    EXPECT_NE(second.id, first.id);
    // Adding a second account leaves the choice alone; only an add into a store with nothing
    // active picks the new one. Hence two list signals below but one for the active id.
    EXPECT_EQ(accounts.activeId(), first.id);
    EXPECT_EQ(listChanged.count(), 2);
    EXPECT_EQ(activeChanged.count(), 1);

    // This launch destroys the store behind the accounts reference, which is why the next line
    // goes through the store member.
    EXPECT_EQ(launch().accounts(), (QList<ClickUpAccount>{first, second}));
    EXPECT_EQ(store->active(), first);
}

// The lowest index not in use wins: {1, 5} gives 0 and {0, 1, 2} gives 3. Once all eight are taken
// the choice follows the number of accounts modulo eight: 8 accounts give 0, and 9 accounts give
// 1.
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
            // Ids come from the position (E0, E1 and so on), so they stay distinct even where two
            // accounts share a colour.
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
    // Read before the file is deleted and checked at the end: it shows that the add had written
    // something, so a missing file later really means that no write took place.
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QFile::remove(path); // any write at all would bring it back

    accounts.update(added);
    // An id the store does not know is ignored, not inserted; update() changes existing accounts
    // and never adds one.
    accounts.update(account(QStringLiteral("unknown"), 3));
    EXPECT_EQ(listChanged.count(), 0);
    EXPECT_EQ(written.count(), 0);
    EXPECT_FALSE(QFile::exists(path));

    // A real change brings the file back with the complete list, although it was deleted above.
    // The space ids are deliberately unsorted, as their order has to survive the round trip.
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
    // Each account gets a token under its own key, so the checks below can tell that a removal
    // deletes that one token and leaves the others.
    for (const ClickUpAccount& each : {a, b, c}) {
        ASSERT_TRUE(keychain.set(QStringLiteral("pk_") + each.name, each.tokenKey()));
    }
    // A became active when it was added. Moving to B lets the test remove first an inactive
    // account, then an active one with A still left, then the last one.
    accounts.setActive(b.id);
    EXPECT_EQ(onDisk().value(kActive), QJsonValue(b.id));
    QSignalSpy activeChanged(&accounts, &AccountStore::activeIdChanged);

    // Not the active one: only the list changes.
    accounts.remove(c.id);
    EXPECT_EQ(accounts.activeId(), b.id);
    EXPECT_EQ(activeChanged.count(), 0);
    EXPECT_EQ(keychain.get(c.tokenKey()), std::nullopt);

    // The result of remove() is not awaited here: the keychain is neither held nor locked, so the
    // removal has finished by the time the call returns.
    accounts.remove(b.id);
    EXPECT_EQ(accounts.activeId(), a.id);
    EXPECT_EQ(onDisk().value(kActive), QJsonValue(a.id));
    EXPECT_EQ(activeChanged.count(), 1);
    EXPECT_EQ(keychain.get(b.tokenKey()), std::nullopt);
    EXPECT_EQ(keychain.get(a.tokenKey()), QStringLiteral("pk_A"));

    accounts.remove(a.id);
    EXPECT_EQ(accounts.activeId(), std::nullopt);
    EXPECT_EQ(accounts.active(), std::nullopt);
    // With no account left the active key is removed, but the list is stored as an empty array.
    // That difference matters at the next launch: an empty list still counts as a list and keeps
    // the migration from running.
    EXPECT_FALSE(onDisk().contains(kActive));
    EXPECT_EQ(onDisk().value(kAccounts), QJsonValue(QJsonArray{}));
    EXPECT_TRUE(keychain.items().isEmpty());
}

TEST_F(AccountStoreTest, RemovingAnUnknownIdTouchesNothing) {
    AccountStore& accounts = launch();
    const ClickUpAccount a = accounts.add(QStringLiteral("A"));
    // The token sits under the key an account called ghost would have. A removal that went to the
    // keychain without first looking for the account would delete it.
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
    // A failing keychain differs from a locked one: the failure is logged and the account goes
    // anyway, whereas a refused unlock keeps both account and token.
    keychain.setFailing(true);
    // Capturing starts after the set-up, so the one expected line comes from the removal. That
    // line must not quote the token.
    testing::LogCapture log;
    accounts.remove(a.id);
    EXPECT_TRUE(accounts.accounts().isEmpty());
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_FALSE(log.joined().contains(QStringLiteral("pk_A")));
}

// A locked keyring whose unlock prompt is refused keeps the token, so the environment stays too, and the
// caller hears why; an accepted prompt lets both go.
TEST_F(AccountStoreTest, ALockedKeyringKeepsTheEnvironmentWithItsToken) {
    AccountStore& accounts = launch();
    const ClickUpAccount a = accounts.add(QStringLiteral("A"));
    ASSERT_TRUE(keychain.set(QStringLiteral("pk_A"), a.tokenKey()));
    // With one argument the unlock prompt is refused; the second argument, true further down,
    // makes it accepted.
    keychain.setLocked(true);
    QSignalSpy listChanged(&accounts, &AccountStore::accountsChanged);
    // settle() waits for the task and hands over its outcome, so the caller can tell a refused
    // unlock from a finished removal.
    EXPECT_EQ(testing::settle(accounts.remove(a.id)).value, Keychain::Outcome::locked);
    EXPECT_EQ(accounts.accounts(), QList<ClickUpAccount>{a});
    EXPECT_EQ(listChanged.count(), 0);
    EXPECT_EQ(keychain.get(a.tokenKey()), QStringLiteral("pk_A"));

    keychain.setLocked(true, true);
    EXPECT_EQ(testing::settle(accounts.remove(a.id)).value, Keychain::Outcome::done);
    EXPECT_TRUE(accounts.accounts().isEmpty());
    EXPECT_EQ(keychain.get(a.tokenKey()), std::nullopt);
}

// The removal waits for the keyring; the store is not held up meanwhile, and an environment removed twice
// goes once.
TEST_F(AccountStoreTest, ARemovalWaitsForTheKeyringsAnswer) {
    AccountStore& accounts = launch();
    const ClickUpAccount a = accounts.add(QStringLiteral("A"));
    const ClickUpAccount b = accounts.add(QStringLiteral("B"));
    // From here the keychain withholds its answers, so both removals below start while the account
    // is still listed. Each must look for it again once answered; otherwise the second would
    // signal a change or take out a neighbour.
    keychain.hold();
    QSignalSpy listChanged(&accounts, &AccountStore::accountsChanged);
    QCoro::Task<Keychain::Outcome> first = accounts.remove(a.id);
    QCoro::Task<Keychain::Outcome> second = accounts.remove(a.id);
    EXPECT_EQ(accounts.accounts().size(), 2);
    accounts.setActive(b.id);
    EXPECT_EQ(accounts.activeId(), b.id);
    // Both waiting removals run to their end inside this call, so the checks can follow directly.
    // B stays active, as it was chosen while they were pending.
    keychain.release();
    EXPECT_EQ(accounts.accounts(), QList<ClickUpAccount>{b});
    EXPECT_EQ(listChanged.count(), 1);
}

TEST_F(AccountStoreTest, NamesAreStoredWithoutControlsOrDirectionMarks) {
    struct Case {
        QString given;
        QString stored;
    };
    // Unwanted characters are dropped, not replaced by a space: a line feed between two words
    // joins them. The joiner U+200D must stay although it is an invisible format character like
    // U+200E; without it the last emoji would fall apart into two.
    const Case cases[] = {
        {QStringLiteral("Acme"), QStringLiteral("Acme")},
        {QStringLiteral("\u202Eemca"), QStringLiteral("emca")},
        {QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De"), QStringLiteral("abcde")},
        {QStringLiteral("\u2066x\u2067y\u2068z\u2069"), QStringLiteral("xyz")},
        {QStringLiteral("\u200Eizq\u200Fder\u061C"), QStringLiteral("izqder")},
        {QStringLiteral("line\nbreak\ttab\u0007bell\u007F\u0085"), QStringLiteral("linebreaktabbell")},
        // Letters of right-to-left scripts, joiners and emoji stay.
        {QStringLiteral("مرحبا \u05D0 e\u0301 👩\u200D💻"), QStringLiteral("مرحبا \u05D0 e\u0301 👩\u200D💻")},
    };
    AccountStore& accounts = launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(AccountStore::storableName(c.given), c.stored);
        const ClickUpAccount added = accounts.add(c.given);
        EXPECT_EQ(added.name, c.stored);
        ClickUpAccount renamed = added;
        // The prefix makes this a real change even for a name that needs no filtering, and shows
        // that update() filters just as add() does.
        renamed.name = QStringLiteral("x") + c.given;
        accounts.update(renamed);
        // New accounts go to the end of the list, so last() is the one added in this round.
        EXPECT_EQ(accounts.accounts().last().name, QStringLiteral("x") + c.stored);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // QJsonDocument writes characters beyond ASCII as plain UTF-8, so an override character that
    // had slipped through would show up as exactly these bytes.
    EXPECT_FALSE(file.readAll().contains(QStringLiteral("\u202E").toUtf8()));
}

// Both calls are dropped without a signal: the first because the id is already active, the second
// because no account has it.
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
    // The stored id names no account in the list. The store then answers with the first one but
    // leaves the file as it is; only an explicit choice overwrites the key.
    storeDefaults({{kAccounts, stored({account("A", 0), account("B", 1)})}, {kActive, "gone"}});
    AccountStore& accounts = launch();
    EXPECT_EQ(accounts.activeId(), QStringLiteral("A"));
    EXPECT_EQ(accounts.active()->id, QStringLiteral("A"));
    EXPECT_EQ(onDisk().value(kActive), QJsonValue("gone"));
    accounts.setActive(QStringLiteral("B"));
    EXPECT_EQ(onDisk().value(kActive), QJsonValue("B"));

    // The counterpart: a stored id that does match wins over the first position.
    storeDefaults({{kAccounts, stored({account("A", 0), account("B", 1)})}, {kActive, "B"}});
    EXPECT_EQ(launch().activeId(), QStringLiteral("B"));
}

// One older set of defaults and the account it should become. The team id has no field of its own,
// since the test derives it from the legacy object.
struct LegacyCase {
    const char* name;
    QJsonObject legacy;
    QString expectedName;
    std::optional<QString> teamName;
    std::optional<qint64> userId;
    bool onlyMyTasks;
};

TEST_F(AccountStoreTest, TheSingleEnvironmentIsMigratedOnce) {
    // Without a team name the account is called ClickUp. Values of the wrong type count as
    // missing, not converted: the text "42" gives no user id, and the text "false" leaves the
    // filter at its default, true.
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
        // Writing no value deletes an item. keys() is a separate list, so items can be deleted
        // while looping; without this, copies made in earlier rounds would pile up.
        for (const QString& key : keychain.items().keys()) {
            keychain.set(std::nullopt, key);
        }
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
        // The token is copied, not moved: the older entry remains beside the new one.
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

// The legacy token is read and copied asynchronously: the store starts empty and the migrated environment
// arrives, signalled, when the keyring answers; a refused unlock prompt leaves everything for the next
// launch.
TEST_F(AccountStoreTest, TheMigrationWaitsForTheKeyring) {
    ASSERT_TRUE(keychain.set(QStringLiteral("pk_legacy"), QStringLiteral("clickup.token")));
    storeDefaults({{"clickup.teamName", "Acme"}});
    // The hold has to come before the launch, because the migration starts while the store is
    // being built.
    keychain.hold();
    AccountStore& accounts = launch();
    EXPECT_TRUE(accounts.accounts().isEmpty());
    EXPECT_EQ(accounts.activeId(), std::nullopt);
    std::optional<bool> loaded;
    // The coroutine reaches its captures through the lambda object, so waiting must be a named
    // variable that outlives it; a temporary lambda would be gone when the coroutine resumes.
    auto waiting = [&]() -> QCoro::Task<> { loaded = co_await accounts.loaded(); };
    QCoro::Task<> running = waiting();
    EXPECT_FALSE(loaded);
    QSignalSpy listChanged(&accounts, &AccountStore::accountsChanged);
    QSignalSpy activeChanged(&accounts, &AccountStore::activeIdChanged);

    keychain.release();
    ASSERT_EQ(loaded, true);
    ASSERT_EQ(accounts.accounts().size(), 1);
    EXPECT_EQ(accounts.accounts().first().name, QStringLiteral("Acme"));
    EXPECT_EQ(accounts.activeId(), accounts.accounts().first().id);
    EXPECT_EQ(listChanged.count(), 1);
    EXPECT_EQ(activeChanged.count(), 1);
    EXPECT_EQ(keychain.get(accounts.accounts().first().tokenKey()), QStringLiteral("pk_legacy"));

    // Rewriting the file drops the migrated list, so the next launch faces the same migration
    // again, this time with a locked keychain.
    storeDefaults({{"clickup.teamName", "Acme"}});
    keychain.setLocked(true);
    EXPECT_TRUE(launch().accounts().isEmpty());
    // The answer is true even though nothing was migrated: it tells that loading has finished, not
    // that an account was found.
    EXPECT_EQ(testing::settle(store->loaded()).value, true);
    EXPECT_FALSE(onDisk().contains(kAccounts));
    keychain.setLocked(false);
    EXPECT_EQ(launch().accounts().size(), 1);
}

TEST_F(AccountStoreTest, MigrationRunsOnlyWithoutAReadableList) {
    ASSERT_TRUE(keychain.set(QStringLiteral("pk_legacy"), QStringLiteral("clickup.token")));
    // An empty list is a list: nothing to migrate.
    storeDefaults({{kAccounts, QJsonArray{}}});
    EXPECT_TRUE(launch().accounts().isEmpty());

    // A list with one unreadable environment counts as none at all.
    QJsonObject broken = RecordCoding::toJson(account("A", 0));
    // One missing field makes this record undecodable, and with it the whole list: B is not
    // rescued. The legacy token is then migrated, and with no team name stored the account is
    // called ClickUp.
    broken.remove(QStringLiteral("onlyMyTasks"));
    storeDefaults({{kAccounts, QJsonArray{RecordCoding::toJson(account("B", 1)), broken}}});
    ASSERT_EQ(launch().accounts().size(), 1);
    EXPECT_EQ(store->accounts().first().name, QStringLiteral("ClickUp"));
}

TEST_F(AccountStoreTest, UndecodableDataWithoutALegacyTokenStaysUntilTheNextSave) {
    // Text in place of an array cannot be decoded, and there is no older token to migrate. The
    // store starts empty but leaves the value on disk, where the first add replaces it.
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
        // Reads go to the fixture's keychain, so the migration finds the older token and gets as
        // far as the copy.
        QCoro::Task<Read> read(QString key) override { return m_inner.read(std::move(key)); }
        // Fails without touching the inner keychain, so the later launch finds it just as it was
        // seeded.
        QCoro::Task<Outcome> write(std::optional<QString>, QString) override { co_return Outcome::failed; }

    private:
        Keychain& m_inner;
    } readOnly(keychain);
    {
        testing::LogCapture log;
        // This store and its defaults live only in this block, so both are gone before launch()
        // opens the same file with the keychain that accepts writes.
        UserDefaults refusing(path);
        const AccountStore accounts(refusing, readOnly);
        EXPECT_TRUE(accounts.accounts().isEmpty());
        // The account must not be saved without its token: a stored list would keep the next
        // launch from trying again.
        EXPECT_FALSE(onDisk().contains(kAccounts));
        EXPECT_FALSE(log.joined().contains(QStringLiteral("pk_legacy")));
    }
    EXPECT_EQ(launch().accounts().size(), 1);
}

} // namespace
} // namespace tavril
