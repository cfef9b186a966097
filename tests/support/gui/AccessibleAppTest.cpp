#include "AccessibleAppTest.h"

namespace tavril::testing {

void AccessibleAppTest::SetUp() {
    AppOnDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    if (!AccessibilityBus::isInstalled()) {
        GTEST_SKIP() << "at-spi2-core is not installed (scripts/install-deps.sh installs it)";
    }
    m_environment = environment();
    m_environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
}

void AccessibleAppTest::TearDown() {
    m_session.stopAll(m_ending);
    m_client.reset();
    m_a11y.reset();
    AppOnDisplayTest::TearDown();
}

void AccessibleAppTest::startAccessibilityBus() {
    m_a11y = std::make_unique<AccessibilityBus>(m_environment);
    ASSERT_FALSE(m_a11y->address().isEmpty()) << "the accessibility bus launcher did not answer";
    m_client = std::make_unique<AtSpiClient>(m_a11y->address());
    ASSERT_TRUE(m_client->isConnected());
}

} // namespace tavril::testing
