#pragma once

#include "AppSession.h"
#include "AtSpiClient.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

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
    // The usual start of a derived test's set-up: this set-up, the program asked to quit at the end, and the
    // bus up before any launch, with the client listening for every kind of event when asked (as a screen
    // reader started before the program does). False when the test was skipped or failed on the way.
    bool setUpOnTheBus(bool listening);

    // Which objects a wait looks through: only subtrees on show, or every object of the tree.
    enum class Search { showing, everything };

    // Waits for an object of the program (m_app) that passes, depth first under its root; gives up when the
    // time is out or the program has ended.
    std::optional<AtSpiNode> waitFor(const std::function<bool(const AtSpiNode&)>& accept,
                                     int timeoutMs = 15000);
    // A showing object of that role and name.
    std::optional<AtSpiNode> waitFor(const QString& role, const QString& name, int timeoutMs = 15000);
    // The program's tree, as a failing test shows it.
    QString tree();

    // Presses the keys one after the other, each taken before the next, as a user presses them.
    bool keys(const QStringList& names);
    // Presses Tab until the focus is on an object whose name starts so; false when it never gets there.
    bool tabTo(const QString& namePrefix);

    // The first run's settings window, on show.
    void waitForSettings();
    // From the first run's settings, the panel and then the reports window, with the keys a user presses.
    void openReports();

    QProcessEnvironment m_environment;
    AppSession::Ending m_ending = AppSession::Ending::kill;
    std::unique_ptr<AccessibilityBus> m_a11y;
    std::unique_ptr<AtSpiClient> m_client;
    // The launch the waits look at, and its accessible root once found.
    QProcess* m_app = nullptr;
    std::optional<AtSpiNode> m_root;
    Search m_search = Search::showing;
};

} // namespace tavril::testing
