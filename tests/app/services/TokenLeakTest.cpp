#include "InMemoryKeychain.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/UserDefaults.h"
#include "support/ActivityLog.h"
#include "support/LibsecretKeychain.h"

#include "../support/KeyringProbe.h"
#include "LogCapture.h"
#include "ManualClock.h"
#include "core/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

#include <gtest/gtest.h>

namespace tavril {
namespace {

// The folders this run may have written to: the test process's own and, when the run was started in a
// temporary home (scripts/test.sh starts the keyring there), that home too.
QStringList writtenFolders() {
    QStringList folders{testing::TestEnvironment::instance()->root()};
    QFile environ(QStringLiteral("/proc/self/environ"));
    if (environ.open(QIODevice::ReadOnly)) {
        for (const QByteArray& entry : environ.readAll().split('\0')) {
            if (entry.startsWith("HOME=")) {
                const QString home = QFile::decodeName(entry.mid(5));
                if (home.startsWith(QDir::tempPath() + QLatin1Char('/')) && !folders.contains(home)) {
                    folders.append(home);
                }
            }
        }
    }
    return folders;
}

// Whether the bytes hold the text in any form it is likely to be written in.
bool holds(const QByteArray& content, const QString& secret) {
    const QByteArray utf8 = secret.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    for (const QByteArray& form : {utf8, utf16, utf8.toBase64(), QUrl::toPercentEncoding(secret)}) {
        if (content.contains(form)) {
            return true;
        }
    }
    return false;
}

QStringList filesHolding(const QString& secret, const QStringList& folders) {
    QStringList hits;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            if (holds(file.readAll(), secret)) {
                hits.append(path);
            }
        }
    }
    return hits;
}

// Every road a token takes through these services, in one process, and then a search of everything the
// run wrote: the tokens are in the keyring and nowhere else, not in a file, not in the log.
TEST(TokenLeakTest, TokensReachNoFileAndNoLog) {
    const QString legacyToken = QStringLiteral("pk_4455667_LEGACYTOKENQWERTY");
    const QString pastedToken = QStringLiteral("pk_8899001_PASTEDTOKENÑANDÚ");
    testing::LogCapture log;

    std::unique_ptr<Keychain> keychain;
    if (testing::secretServiceUsable()) {
        keychain = std::make_unique<LibsecretKeychain>(testing::kTestAppId);
    } else {
        ASSERT_FALSE(testing::secretServiceRequired())
            << "the Secret Service started for this run does not answer";
        keychain = std::make_unique<InMemoryKeychain>();
    }
    const QString supportFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tavrilon");
    {
        UserDefaults defaults(UserDefaults::standardFilePath());
        ASSERT_TRUE(defaults.setString(QStringLiteral("clickup.teamName"), QStringLiteral("Acme")));
        ASSERT_TRUE(testing::setNow(*keychain, legacyToken, QStringLiteral("clickup.token")));

        // HOLD-SETTINGS
        AccountStore accounts(defaults, *keychain);
        ASSERT_EQ(testing::settle(accounts.loaded()).value, true);
        ASSERT_EQ(accounts.accounts().size(), 1);
        const ClickUpAccount migrated = accounts.accounts().first();
        ASSERT_EQ(testing::getNow(*keychain, migrated.tokenKey()), legacyToken);

        // What the environment editor does once a pasted token connects.
        const ClickUpAccount second = accounts.add(QStringLiteral("Casa"));
        ASSERT_TRUE(testing::setNow(*keychain, pastedToken, second.tokenKey()));
        ClickUpAccount connected = second;
        connected.teamId = QStringLiteral("9001");
        accounts.update(connected);
        ASSERT_EQ(testing::getNow(*keychain, second.tokenKey()), pastedToken);

        testing::ManualClock clock;
        ActivityLog activity(supportFolder, clock);
        activity.write(QStringLiteral("Completada «Informe» → cerrado"));

        testing::settle(accounts.remove(migrated.id));
        EXPECT_EQ(testing::getNow(*keychain, migrated.tokenKey()), std::nullopt);
        testing::settle(accounts.remove(second.id));
        testing::removeNow(*keychain, QStringLiteral("clickup.token"));
    }
    ASSERT_TRUE(QFile::exists(UserDefaults::standardFilePath()));
    ASSERT_TRUE(QFile::exists(supportFolder + QStringLiteral("/activity.log")));

    const QStringList folders = writtenFolders();
    for (const QString& token : {legacyToken, pastedToken}) {
        const QStringList hits = filesHolding(token, folders);
        EXPECT_TRUE(hits.isEmpty()) << "a token was found in: "
                                    << hits.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(holds(log.joined().toUtf8(), token)) << "a token reached the log";
    }
}

} // namespace
} // namespace tavril
