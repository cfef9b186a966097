#include "platform/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

using tavril::SingleInstance;

namespace {

// A name of this test's own, so it never meets a real Tavrilon on the same bus.
QString uniqueServiceName() {
    return QStringLiteral("io.tavrilon.Tests.I") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A second connection to the session bus stands in for a second process.
QDBusConnection secondConnection(const QString& name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

} // namespace

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no D-Bus session bus (scripts/test.sh runs the tests inside one)";
        }
    }
};

TEST_F(SingleInstanceTest, TheFirstClaimsTheNameAndASecondLaunchAsksItToReopen) {
    const QString name = uniqueServiceName();
    SingleInstance first(name);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);

    // A second connection stands in for the second launch; its call is sent without blocking so this
    // process's loop can answer it.
    const QString connectionName = QStringLiteral("second-") + name;
    {
        QDBusConnection bus = secondConnection(connectionName);
        ASSERT_TRUE(bus.isConnected());
        QDBusMessage call = QDBusMessage::createMethodCall(
            name, SingleInstance::objectPath(), SingleInstance::interfaceName(), QStringLiteral("Reopen"));
        bus.asyncCall(call);
        ASSERT_TRUE(reopened.wait(5000));
        EXPECT_EQ(reopened.count(), 1);
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

TEST_F(SingleInstanceTest, ASecondClaimOfATakenNameIsSecondary) {
    const QString name = uniqueServiceName();
    const QString connectionName = QStringLiteral("owner-") + name;
    QDBusConnection ownerBus = secondConnection(connectionName);
    ASSERT_TRUE(ownerBus.isConnected());
    ASSERT_TRUE(ownerBus.registerService(name));

    SingleInstance late(name);
    // Nobody serves the object on the owner's connection, so the reopen call fails; the launch still leaves.
    EXPECT_EQ(late.claim(), SingleInstance::Claim::secondary);
    QDBusConnection::disconnectFromBus(connectionName);
}

TEST_F(SingleInstanceTest, TheTestReminderSignalFromAnySenderIsHeard) {
    const QString name = uniqueServiceName();
    SingleInstance instance(name);
    QSignalSpy asked(&instance, &SingleInstance::testReminderRequested);
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::primary);
    ASSERT_TRUE(instance.listenForTestReminders());

    const QString connectionName = QStringLiteral("sender-") + name;
    {
        QDBusConnection bus = secondConnection(connectionName);
        bus.send(QDBusMessage::createSignal(QStringLiteral("/anything"), SingleInstance::interfaceName(),
                                            SingleInstance::testReminderMember()));
        ASSERT_TRUE(asked.wait(5000));
    }
    QDBusConnection::disconnectFromBus(connectionName);
    EXPECT_EQ(asked.count(), 1);
}

TEST(SingleInstanceNoBusTest, WithoutASessionBusTheApplicationRunsAlone) {
    SingleInstance instance(uniqueServiceName(),
                            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                          QStringLiteral("nowhere")));
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::noBus);
}
