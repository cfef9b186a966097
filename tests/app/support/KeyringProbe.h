#pragma once

#include "support/LibsecretKeychain.h"

#include "AsyncTest.h"
#include "core/TestEnvironment.h"

#include <QByteArray>
#include <QUuid>

#include <gtest/gtest.h>

namespace tavril::testing {

// Tests' own schema and application name: even on a developer's desktop session they never meet the
// application's real items.
inline const QByteArray kTestAppId = QByteArrayLiteral("io.tavrilon.Tavrilon.Tests");

// The keyring's answers awaited on the spot, for tests that read and write as a user's other tools would.
inline Keychain::Read readNow(Keychain& keychain, const QString& key) {
    return settle(keychain.read(key)).value.value_or(Keychain::Read{std::nullopt, Keychain::Outcome::failed});
}
inline std::optional<QString> getNow(Keychain& keychain, const QString& key) {
    return readNow(keychain, key).value;
}
inline Keychain::Outcome writeNow(Keychain& keychain, const std::optional<QString>& value,
                                  const QString& key) {
    return settle(keychain.write(value, key)).value.value_or(Keychain::Outcome::failed);
}
// Whether the keyring did what was asked.
inline bool setNow(Keychain& keychain, const std::optional<QString>& value, const QString& key) {
    return writeNow(keychain, value, key) == Keychain::Outcome::done;
}
inline bool removeNow(Keychain& keychain, const QString& key) {
    return setNow(keychain, std::nullopt, key);
}

// Whether a Secret Service answers and stores: tries one throw-away item once per process.
inline bool secretServiceUsable() {
    static const bool usable = [] {
        LibsecretKeychain probe(kTestAppId);
        const QString key = QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const bool stored = setNow(probe, QStringLiteral("probe"), key);
        removeNow(probe, key);
        return stored;
    }();
    return usable;
}

// scripts/test.sh starts an unlocked gnome-keyring and says so (TAVRILON_SECRET_SERVICE_REQUIRED): there the
// real keyring must work, so its absence fails instead of skipping.
inline bool secretServiceRequired() {
    // gnome-keyring 42 no longer prints its control folder: the script says so itself.
    return qEnvironmentVariableIsSet("GNOME_KEYRING_CONTROL") ||
           qEnvironmentVariableIsSet("TAVRILON_SECRET_SERVICE_REQUIRED");
}

} // namespace tavril::testing

// Skips the current test when no Secret Service is reachable, unless the run promised one.
#define TAVRIL_REQUIRE_SECRET_SERVICE()                                                                      \
    do {                                                                                                     \
        if (!::tavril::testing::secretServiceUsable()) {                                                     \
            if (::tavril::testing::secretServiceRequired()) {                                                \
                GTEST_FAIL() << "the Secret Service started for this run does not answer";                   \
            }                                                                                                \
            GTEST_SKIP() << "no Secret Service reachable";                                                   \
        }                                                                                                    \
    } while (false)
