#pragma once

#include "support/LibsecretKeychain.h"

#include "core/TestEnvironment.h"

#include <QByteArray>
#include <QUuid>

#include <gtest/gtest.h>

namespace tavril::testing {

// Tests' own schema and application name: even on a developer's desktop session they never meet the
// application's real items.
inline const QByteArray kTestAppId = QByteArrayLiteral("io.tavrilon.Tavrilon.Tests");

// Whether a Secret Service answers and stores: tries one throw-away item once per process.
inline bool secretServiceUsable() {
    static const bool usable = [] {
        LibsecretKeychain probe(kTestAppId);
        const QString key = QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const bool stored = probe.set(QStringLiteral("probe"), key);
        probe.remove(key);
        return stored;
    }();
    return usable;
}

// scripts/test.sh starts an unlocked gnome-keyring and exports its control folder: there the real keyring
// must work, so its absence fails instead of skipping.
inline bool secretServiceRequired() {
    return qEnvironmentVariableIsSet("GNOME_KEYRING_CONTROL");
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
