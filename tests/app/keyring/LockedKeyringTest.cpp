#include "../settings_env/SettingsEnvRig.h"
#include "../support/KeyringProbe.h"
#include "AsyncTest.h"
#include "KeyringSession.h"
#include "LogCapture.h"
#include "services/TaskRepository.h"
#include "support/LibsecretKeychain.h"

#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

// The program runs in a D-Bus session with a gnome-keyring of its own (tests/app/keyring/private-keyring.sh):
// one per test when ctest runs them, one for all of them when the program runs whole. Either way each test
// starts with that keyring unlocked (with its password, as a login would unlock it, since the test before may
// have left it locked) and locks it as a screen locker would. gnome-keyring then asks for its unlock prompt
// through the system prompter, which the test plays (KeyringSession.h). Every test stores under keys of its
// own, so what an earlier test left in the keyring is never read.

namespace tavril::testing {
namespace {

QString freshKey(const char* name) {
    return QStringLiteral("clickup.token.") + QLatin1String(name) + QLatin1Char('-') +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QMap<QString, QString> itemAttributes(const QString& key) {
    return {{QStringLiteral("application"), QString::fromUtf8(kTestAppId)}, {QStringLiteral("key"), key}};
}

class LockedKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("TAVRILON_PRIVATE_KEYRING"))
            << "run through private-keyring.sh";
        ASSERT_TRUE(SecretServiceBus::unlockDefaultCollection(QString::fromUtf8(kPrivateKeyringPassword)));
        ASSERT_TRUE(prompter.install());
    }

    Keychain::Outcome write(const std::optional<QString>& value, const QString& key) {
        const auto done = settle(keychain.write(value, key));
        EXPECT_TRUE(done.succeeded());
        return done.value.value_or(Keychain::Outcome::failed);
    }
    Keychain::Read read(const QString& key) {
        const auto done = settle(keychain.read(key));
        EXPECT_TRUE(done.succeeded());
        return done.value.value_or(Keychain::Read{std::nullopt, Keychain::Outcome::failed});
    }

    FakePrompter prompter;
    LibsecretKeychain keychain{kTestAppId};
};

// With the collection locked and its prompt refused, nothing is read, written or deleted, and every call says
// "locked" instead of pretending: libsecret's own delete would skip the locked item and answer as if done.
TEST_F(LockedKeyringTest, ARefusedUnlockPromptChangesNothingAndSaysLocked) {
    const QString key = freshKey("locked");
    const QString token = QStringLiteral("pk_locked_secret_ÑANDÚ");
    ASSERT_EQ(write(token, key), Keychain::Outcome::done);
    ASSERT_EQ(read(key).value, token);
    ASSERT_EQ(prompter.asked(), 0);
    ASSERT_TRUE(SecretServiceBus::lockDefaultCollection());
    LogCapture log;

    const Keychain::Read locked = read(key);
    EXPECT_EQ(locked.outcome, Keychain::Outcome::locked);
    EXPECT_EQ(locked.value, std::nullopt);
    EXPECT_GE(prompter.asked(), 1) << "the keyring was never asked to unlock";

    const int askedBefore = prompter.asked();
    EXPECT_EQ(write(std::nullopt, key), Keychain::Outcome::locked);
    EXPECT_GT(prompter.asked(), askedBefore);
    EXPECT_EQ(write(QStringLiteral("pk_replacement"), key), Keychain::Outcome::locked);
    // The item is still there, behind the lock.
    EXPECT_EQ(SecretServiceBus::items(itemAttributes(key)), std::make_pair(0, 1));
    // A key that was never stored is absent, locked keyring or not: there is nothing to unlock.
    EXPECT_EQ(read(freshKey("never")).outcome, Keychain::Outcome::done);
    EXPECT_FALSE(log.joined().contains(token));
}

// While the keyring's unlock prompt is up (or the keyring is slow), the program goes on: the event loop runs,
// timers fire, and the call is answered only when the prompt goes. The prompter lives in this very thread: a
// call that blocked the thread would never let it answer.
TEST_F(LockedKeyringTest, APromptThatStaysUpBlocksNothing) {
    const QString key = freshKey("slow");
    ASSERT_EQ(write(QStringLiteral("pk_slow"), key), Keychain::Outcome::done);
    ASSERT_TRUE(SecretServiceBus::lockDefaultCollection());
    prompter.setMode(FakePrompter::Mode::hold);

    std::optional<Keychain::Read> answer;
    auto reading = [&]() -> QCoro::Task<> { answer = co_await keychain.read(key); };
    const auto started = std::chrono::steady_clock::now();
    QCoro::Task<> running = reading();
    const auto returnedAfter = std::chrono::steady_clock::now() - started;
    EXPECT_LT(returnedAfter, std::chrono::seconds(1));

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.held() > 0; }, 10000)) << "no prompt was asked for";
    QTest::qWait(100);
    EXPECT_FALSE(answer.has_value());
    EXPECT_GE(ticks, 5);

    prompter.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(answer->outcome, Keychain::Outcome::locked);
}

// The environments editor over the real, locked keyring: "Desconectar" and "Eliminar entorno" keep the token
// and the environment and say why; connecting says the keyring is locked, not that it failed.
class LockedKeyringEditorTest : public SettingsEnvTest {
protected:
    void SetUp() override {
        SettingsEnvTest::SetUp();
        ASSERT_TRUE(qEnvironmentVariableIsSet("TAVRILON_PRIVATE_KEYRING"))
            << "run through private-keyring.sh";
        ASSERT_TRUE(SecretServiceBus::unlockDefaultCollection(QString::fromUtf8(kPrivateKeyringPassword)));
        ASSERT_TRUE(prompter.install());
        platform.keychain = keyring;
    }

    // A connected environment: its token in the keyring, a workspace chosen.
    ClickUpAccount connectedEnvironment() {
        ClickUpAccount account = env->accounts().add(QStringLiteral("Acme"));
        account.teamId = QStringLiteral("9001");
        account.teamName = QStringLiteral("Acme");
        env->accounts().update(account);
        EXPECT_EQ(settle(keyring->write(token, account.tokenKey())).value, Keychain::Outcome::done);
        // As the editor does once it has stored a token: the application reads the tokens again. Every read
        // is answered before the test goes on, so none is still on its way when the test locks the keyring.
        env->clickUpConnectionChanged();
        EXPECT_TRUE(settle(env->repo().loadProviders()).succeeded());
        EXPECT_TRUE(QTest::qWaitFor([&] { return env->repo().providers().contains(account.id); }, 10000));
        return account;
    }

    // A launch that connects an environment and quits, then the keyring locked, then a launch behind it.
    void relaunchBehindALockedKeyring() {
        start();
        connectedEnvironment();
        presenter.reset();
        env.reset();
        ASSERT_TRUE(SecretServiceBus::lockDefaultCollection());
        start();
    }

    EnvironmentEditorPresenter& editor() {
        presenter->begin();
        EnvironmentEditorPresenter* editor = presenter->editor();
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    const QString token = QStringLiteral("pk_editor_secret_77");
    FakePrompter prompter;
    std::shared_ptr<LibsecretKeychain> keyring = std::make_shared<LibsecretKeychain>(kTestAppId);
};

TEST_F(LockedKeyringEditorTest, DisconnectingAndRemovingKeepTokenAndEnvironmentAndSayWhy) {
    serveClickUp(oneTeam());
    start();
    const ClickUpAccount account = connectedEnvironment();
    EnvironmentEditorPresenter& shown = editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.connected(); }, 10000));
    ASSERT_TRUE(SecretServiceBus::lockDefaultCollection());
    LogCapture log;

    shown.disconnectFromClickUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.error().isEmpty(); }, 10000));
    EXPECT_EQ(shown.error(), QStringLiteral("El llavero del sistema está bloqueado."));
    EXPECT_TRUE(shown.connected());
    EXPECT_EQ(stored(account.id)->teamId, QStringLiteral("9001"));
    EXPECT_EQ(SecretServiceBus::items(itemAttributes(account.tokenKey())), std::make_pair(0, 1));
    EXPECT_GE(prompter.asked(), 1);

    const QPointer<EnvironmentEditorPresenter> same(&shown);
    shown.askDelete();
    const int askedBefore = prompter.asked();
    shown.confirmDeletion();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.asked() > askedBefore; }, 10000));
    QTest::qWait(200);
    ASSERT_EQ(env->accounts().accounts().size(), 1);
    EXPECT_EQ(env->accounts().accounts().first().id, account.id);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->error(), QStringLiteral("El llavero del sistema está bloqueado."));
    EXPECT_EQ(SecretServiceBus::items(itemAttributes(account.tokenKey())), std::make_pair(0, 1));
    EXPECT_FALSE(log.joined().contains(token));
}

TEST_F(LockedKeyringEditorTest, ConnectingToALockedKeyringSaysItIsLocked) {
    serveClickUp(oneTeam());
    start();
    const ClickUpAccount account = env->accounts().add(QStringLiteral("ClickUp"));
    EnvironmentEditorPresenter& shown = editor();
    ASSERT_TRUE(SecretServiceBus::lockDefaultCollection());

    shown.setToken(QStringLiteral("pk_typed_token"));
    shown.connectToClickUp();
    ASSERT_TRUE(connectionEnded(shown));
    EXPECT_EQ(shown.error(), QStringLiteral("El llavero del sistema está bloqueado."));
    EXPECT_FALSE(shown.connected());
    // The typed token stays for another try; nothing was stored.
    EXPECT_EQ(shown.token(), QStringLiteral("pk_typed_token"));
    EXPECT_EQ(stored(account.id)->teamId, std::nullopt);
    EXPECT_EQ(SecretServiceBus::items(itemAttributes(account.tokenKey())), std::make_pair(0, 0));
    EXPECT_GE(prompter.asked(), 1);
}

// At launch the repository reads the tokens behind the locked keyring: the environment stays without a
// provider, and the panel's error line says why.
TEST_F(LockedKeyringEditorTest, ALaunchBehindALockedKeyringSaysSo) {
    relaunchBehindALockedKeyring();
    ASSERT_FALSE(HasFatalFailure());
    const auto loaded = settle(env->repo().loadProviders());
    ASSERT_TRUE(loaded.succeeded());
    EXPECT_TRUE(env->repo().providers().isEmpty());
    EXPECT_EQ(env->repo().lastError(), QStringLiteral("El llavero del sistema está bloqueado."));
}

// One user action asks the user at most once to unlock the keyring, and a refusal ends it: "Desconectar" and
// "Eliminar" each raise one prompt and change nothing; showing, adding and switching environments raise none;
// reading the tokens of every environment (at launch) asks once, however many there are.
TEST_F(LockedKeyringEditorTest, EachActionAsksToUnlockAtMostOnce) {
    serveClickUp(oneTeam());
    start();
    const ClickUpAccount first = connectedEnvironment();
    ClickUpAccount second = env->accounts().add(QStringLiteral("Casa"));
    second.teamId = QStringLiteral("9001");
    second.teamName = QStringLiteral("Acme");
    env->accounts().update(second);
    ASSERT_EQ(settle(keyring->write(QStringLiteral("pk_second_secret"), second.tokenKey())).value,
              Keychain::Outcome::done);
    env->clickUpConnectionChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return env->repo().providers().size() == 2; }, 10000));
    EnvironmentEditorPresenter& shown = editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.connected(); }, 10000));
    ASSERT_TRUE(SecretServiceBus::lockDefaultCollection());
    ASSERT_EQ(prompter.asked(), 0);
    LogCapture log;

    // Waits until no prompt was asked for a while, and gives the number asked since `before`.
    const auto askedSince = [&](int before) {
        int seen = -1;
        while (seen != prompter.asked()) {
            seen = prompter.asked();
            QTest::qWait(300);
        }
        return prompter.asked() - before;
    };

    shown.disconnectFromClickUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.error().isEmpty(); }, 10000));
    EXPECT_EQ(askedSince(0), 1) << "Desconectar";
    EXPECT_EQ(shown.error(), QStringLiteral("El llavero del sistema está bloqueado."));
    EXPECT_TRUE(shown.connected());
    EXPECT_EQ(stored(first.id)->teamId, QStringLiteral("9001"));

    int before = prompter.asked();
    presenter->select(second.id);
    presenter->addEnvironment();
    presenter->select(first.id);
    presenter->select(second.id);
    EXPECT_EQ(askedSince(before), 0) << "showing, adding and switching environments";

    before = prompter.asked();
    EnvironmentEditorPresenter* removing = presenter->editor();
    ASSERT_NE(removing, nullptr);
    removing->askDelete();
    removing->confirmDeletion();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !removing->error().isEmpty(); }, 10000));
    EXPECT_EQ(askedSince(before), 1) << "Eliminar";
    EXPECT_TRUE(stored(second.id).has_value());
    EXPECT_EQ(SecretServiceBus::items(itemAttributes(second.tokenKey())), std::make_pair(0, 1));

    before = prompter.asked();
    ASSERT_TRUE(settle(env->repo().rebuildProviders()).succeeded());
    EXPECT_EQ(askedSince(before), 1) << "reading the tokens of two environments";
    EXPECT_TRUE(env->repo().providers().isEmpty());
    EXPECT_EQ(env->repo().error(*stored(second.id)),
              QStringLiteral("El llavero del sistema está bloqueado."));
    EXPECT_FALSE(log.joined().contains(token));
}

// With the keyring locked at launch, an environment whose token cannot be read is not connected, told the
// same in its row and in its editor, and the editor says why.
TEST_F(LockedKeyringEditorTest, ALockedLaunchShowsOneStateInRowsAndEditor) {
    serveClickUp(oneTeam());
    relaunchBehindALockedKeyring();
    ASSERT_FALSE(HasFatalFailure());
    EnvironmentEditorPresenter& shown = editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.error().isEmpty(); }, 10000));
    QTest::qWait(300);

    const QVariantList rows = presenter->rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().toMap().value(QStringLiteral("subtitle")).toString(),
              QStringLiteral("Sin conectar"));
    EXPECT_FALSE(shown.connected());
    EXPECT_EQ(shown.error(), QStringLiteral("El llavero del sistema está bloqueado."));
    EXPECT_EQ(prompter.asked(), 1);
}

} // namespace
} // namespace tavril::testing
