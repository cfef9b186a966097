#pragma once

#include "AppSession.h"
#include "AtSpiClient.h"

#include <QProcessEnvironment>

#include <memory>

namespace tavril::testing {

// The real program on a test's own X server and D-Bus session, read as a screen reader reads it: the
// desktop's accessibility bus brought up by its own launcher and a client on it. Skipped where at-spi2-core
// is missing.
class AccessibleAppTest : public AppOnDisplayTest {
protected:
    // Leaves in m_environment the environment of a launch, with Qt's accessibility always on.
    void SetUp() override;
    // Ends the launches (asked to quit first where the test set m_ending so), then the bus.
    void TearDown() override;

    // Starts the accessibility bus in m_environment's session and connects m_client to it; a fatal failure
    // where either does not come.
    void startAccessibilityBus();

    QProcessEnvironment m_environment;
    AppSession::Ending m_ending = AppSession::Ending::kill;
    std::unique_ptr<AccessibilityBus> m_a11y;
    std::unique_ptr<AtSpiClient> m_client;
};

} // namespace tavril::testing
