/*
 * Holds the in-memory keychain and the libsecret one to the same contract by running one
 * parameterised set of tests against both. Those tests go through the helpers that wait for each
 * answer, under unique keys that the fixture notes and deletes afterwards. Separate tests cover
 * what belongs to one backend: how items look to secret-tool and what happens without a bus, and
 * for the in-memory one, failures, locking and held answers.
 */
#include "InMemoryKeychain.h"
#include "support/LibsecretKeychain.h"

#include "KeyringProbe.h"
#include "LogCapture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace tavril {
namespace {

// The same behaviour is asked of the real keyring and of the in-memory stand-in.
enum class Backend { inMemory, secretService };

class KeychainTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::inMemory) {
            keychain = std::make_unique<InMemoryKeychain>();
            return;
        }
        // On a skip or a failure the macro returns from SetUp, so keychain stays null. GoogleTest
        // then leaves out the test body but still calls TearDown.
        TAVRIL_REQUIRE_SECRET_SERVICE();
        keychain = std::make_unique<LibsecretKeychain>(testing::kTestAppId);
    }
    void TearDown() override {
        // Runs over keys that a test has already deleted too, which is fine because removing an
        // absent item succeeds.
        for (const QString& key : used) {
            if (keychain) {
                testing::removeNow(*keychain, key);
            }
        }
    }
    // A key of its own for every test, so runs never see each other's items.
    QString key(const char* name) {
        const QString k = QStringLiteral("clickup.token.") + QLatin1String(name) + QLatin1Char('-') +
                          QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Noted before the test can store anything, so the item is cleaned up even when an
        // assertion ends the test early.
        used.append(k);
        return k;
    }

    std::unique_ptr<Keychain> keychain;
    QStringList used;
};

TEST_P(KeychainTest, SetGetReplaceAndDelete) {
    const QString k = key("A1");
    // getNow drops the outcome, so an absent item and a failed read both give nullopt. The outcome
    // is checked through the writes, where setNow is true only for done.
    EXPECT_EQ(testing::getNow(*keychain, k), std::nullopt);

    EXPECT_TRUE(testing::setNow(*keychain, QStringLiteral("pk_1_first"), k));
    EXPECT_EQ(testing::getNow(*keychain, k), QStringLiteral("pk_1_first"));

    EXPECT_TRUE(testing::setNow(*keychain, QStringLiteral("pk_1_second"), k));
    EXPECT_EQ(testing::getNow(*keychain, k), QStringLiteral("pk_1_second"));

    EXPECT_TRUE(testing::setNow(*keychain, std::nullopt, k));
    EXPECT_EQ(testing::getNow(*keychain, k), std::nullopt);
    // Deleting what is not there is no failure.
    EXPECT_TRUE(testing::removeNow(*keychain, k));
}

TEST_P(KeychainTest, TheEmptyTextDeletes) {
    const QString k = key("B2");
    ASSERT_TRUE(testing::setNow(*keychain, QStringLiteral("pk_2"), k));
    // QString() is a present but empty value, unlike the nullopt used for deleting. It must leave
    // no item at all rather than one with an empty text.
    EXPECT_TRUE(testing::setNow(*keychain, QString(), k));
    EXPECT_EQ(testing::getNow(*keychain, k), std::nullopt);
}

TEST_P(KeychainTest, KeysDoNotDisturbEachOther) {
    const QString first = key("E1");
    const QString second = key("E2");
    ASSERT_TRUE(testing::setNow(*keychain, QStringLiteral("pk_first"), first));
    ASSERT_TRUE(testing::setNow(*keychain, QStringLiteral("pk_second"), second));
    ASSERT_TRUE(testing::removeNow(*keychain, first));
    EXPECT_EQ(testing::getNow(*keychain, first), std::nullopt);
    EXPECT_EQ(testing::getNow(*keychain, second), QStringLiteral("pk_second"));
}

TEST_P(KeychainTest, NonAsciiTokensReadBackUnchanged) {
    // Mixes several scripts, a character outside the 16-bit plane and an e followed by a combining
    // accent. The comparison is by code unit, so composing that pair into one letter would fail
    // the test.
    const QString token = QStringLiteral("pk_ñandú_Ωμέγα_中文_🔑_e\u0301");
    const QString k = key("Ü");
    ASSERT_TRUE(testing::setNow(*keychain, token, k));
    EXPECT_EQ(testing::getNow(*keychain, k), token);
}

TEST_P(KeychainTest, NeitherTokenNorKeyringErrorsReachTheLog) {
    const QString token = QStringLiteral("pk_secret_never_logged");
    // Installed before the first write so that it sees the messages of the whole store, read and
    // delete sequence.
    testing::LogCapture log;
    const QString k = key("L");
    // These steps are fatal on failure, since a log without the token proves nothing if the token
    // was never stored and read.
    ASSERT_TRUE(testing::setNow(*keychain, token, k));
    ASSERT_EQ(testing::getNow(*keychain, k), token);
    ASSERT_TRUE(testing::removeNow(*keychain, k));
    EXPECT_FALSE(log.joined().contains(token));
}

INSTANTIATE_TEST_SUITE_P(Backends, KeychainTest, ::testing::Values(Backend::inMemory, Backend::secretService),
                         [](const auto& info) {
                             // Becomes the end of the test name, as in
                             // SetGetReplaceAndDelete/InMemory, where GoogleTest accepts only
                             // letters, digits and underscores.
                             return info.param == Backend::inMemory ? "InMemory" : "SecretService";
                         });

// Seen from outside, through the keyring's own command-line tool: one item per key, however often it is
// replaced, filed under the application's schema and attributes.
TEST(LibsecretKeychainTest, OneItemPerKeyNamedAfterTheApplication) {
    TAVRIL_REQUIRE_SECRET_SERVICE();
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()) {
        GTEST_SKIP() << "secret-tool is not installed";
    }
    LibsecretKeychain keychain(testing::kTestAppId);
    const QString key = QStringLiteral("clickup.token.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Two writes under one key: a second item instead of a replacement would make the count below
    // 2.
    ASSERT_TRUE(testing::setNow(keychain, QStringLiteral("pk_one"), key));
    ASSERT_TRUE(testing::setNow(keychain, QStringLiteral("pk_two"), key));

    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("application"),
                QString::fromUtf8(testing::kTestAppId), QStringLiteral("key"), key});
    ASSERT_TRUE(tool.waitForFinished(30000));
    // Its output holds the secret: read it here, never print it. Items go to standard output, their
    // attributes to standard error.
    const QString items = QString::fromUtf8(tool.readAllStandardOutput());
    const QString attributes = QString::fromUtf8(tool.readAllStandardError());
    // The output is already held in strings, so the item can go before the checks.
    testing::removeNow(keychain, key);
    qsizetype itemCount = 0;
    for (const QString& line : items.split(QLatin1Char('\n'))) {
        // The tool heads each item it finds with a line in square brackets, so counting those
        // lines counts items.
        itemCount += line.startsWith(QLatin1Char('[')) ? 1 : 0;
    }
    EXPECT_EQ(itemCount, 1);
    EXPECT_TRUE(items.contains(QStringLiteral("schema = ") + QString::fromUtf8(testing::kTestAppId)));
    EXPECT_TRUE(attributes.contains(QStringLiteral("attribute.application = ") +
                                    QString::fromUtf8(testing::kTestAppId)));
    EXPECT_TRUE(items.contains(QStringLiteral("label = Tavrilon: ") + key));
}

TEST(InMemoryKeychainTest, AFailingOrLockedKeyringKeepsTheOldTokenAndSaysSo) {
    InMemoryKeychain keychain;
    const QString k = QStringLiteral("k");
    ASSERT_TRUE(keychain.set(QStringLiteral("old"), k));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Keychain::Outcome expected;
    };
    // The lambdas only run inside the loop, one per row, after the old token has been stored.
    const Case cases[] = {
        {"failing", [&] { keychain.setFailing(true); }, Keychain::Outcome::failed},
        {"locked, prompt refused", [&] { keychain.setLocked(true); }, Keychain::Outcome::locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(testing::writeNow(keychain, QStringLiteral("new"), k), c.expected);
        EXPECT_EQ(testing::writeNow(keychain, std::nullopt, k), c.expected);
        const Keychain::Read read = testing::readNow(keychain, k);
        EXPECT_EQ(read.outcome, c.expected);
        EXPECT_EQ(read.value, std::nullopt);
        // get() still answers while read() reports the failure, which lets the test see that
        // neither the replacement nor the deletion touched the stored token.
        EXPECT_EQ(keychain.get(k), QStringLiteral("old"));
        // Both states are reset whichever one the row set, so the next row meets only its own.
        keychain.setFailing(false);
        keychain.setLocked(false);
    }
    EXPECT_EQ(testing::getNow(keychain, k), QStringLiteral("old"));
}

TEST(InMemoryKeychainTest, AnAcceptedPromptUnlocksAndHeldAnswersWait) {
    InMemoryKeychain keychain;
    // With the second argument true the prompt is accepted: the write below goes through after one
    // prompt and leaves the keychain unlocked.
    keychain.setLocked(true, true);
    EXPECT_EQ(testing::writeNow(keychain, QStringLiteral("pk_1"), QStringLiteral("k")),
              Keychain::Outcome::done);
    EXPECT_EQ(keychain.prompts(), 1);
    EXPECT_FALSE(keychain.isLocked());

    keychain.hold();
    std::optional<Keychain::Read> answer;
    // The coroutine uses the lambda's captures after it suspends, so the lambda needs a name that
    // outlives it.
    auto reading = [&]() -> QCoro::Task<> { answer = co_await keychain.read(QStringLiteral("k")); };
    // A QCoro task starts at once, so the read is already waiting here without anyone awaiting the
    // task.
    QCoro::Task<> running = reading();
    EXPECT_FALSE(answer);
    EXPECT_EQ(keychain.waiting(), 1);
    // Resumes the coroutine before returning, hence the answer can be checked without running an
    // event loop.
    keychain.release();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, QStringLiteral("pk_1"));
}

// Without any Secret Service the keyring neither stores nor pretends to: no item, a false answer, and no
// other place to put the token. Runs in a fresh process so the process's bus connection is its own.
TEST(LibsecretKeychainTest, WithoutASecretServiceWritesFailAndNothingIsRead) {
    // This style starts the test program again for the child, which runs this test from its top
    // down to EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString root = testing::TestEnvironment::instance()->root();
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Kept apart from the value so that a variable that was unset is unset again, not left set to
    // an empty text.
    const bool hadPrevious = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName(QStringLiteral("unix:path=") + root + QStringLiteral("/no-such-bus")));
    EXPECT_EXIT(
        {
            LibsecretKeychain keychain(testing::kTestAppId);
            const Keychain::Outcome stored =
                testing::writeNow(keychain, QStringLiteral("pk_nowhere"), QStringLiteral("clickup.token.X"));
            const Keychain::Read read = testing::readNow(keychain, QStringLiteral("clickup.token.X"));
            std::exit(stored == Keychain::Outcome::failed && read.outcome == Keychain::Outcome::failed &&
                              !read.value
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent changed its own environment too, so later tests need the old address back.
    if (hadPrevious) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
    } else {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

} // namespace
} // namespace tavril
