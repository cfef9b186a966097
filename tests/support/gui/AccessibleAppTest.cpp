/*
 * Drives the launched program with real key presses and watches the result through the
 * accessibility bus. A test first brings the bus and the client up, launches the program and
 * points m_app at it; the waits then look up the program's root, keep it in m_root and search
 * below it until an object passes. Key presses go through xdotool to the X server, while every
 * check reads the accessible tree, so the two meet only in the program itself.
 */
#include "AccessibleAppTest.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tavril::testing {

void AccessibleAppTest::SetUp() {
    AppOnDisplayTest::SetUp();
    // A skip or a fatal failure in the base set-up returns only from that function, so it has to
    // be looked for here before going on.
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
    // The order matters: the programs go first, while the bus they are connected to still runs,
    // then the client, then the bus, and the X server last in the base. The base calls stopAll()
    // again and finds no launches left.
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

bool AccessibleAppTest::setUpOnTheBus(bool listening) {
    // The qualified name runs this class's set-up even when a derived SetUp() override makes the
    // call; a virtual call would lead back into that override.
    AccessibleAppTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
        return false;
    }
    m_ending = AppSession::Ending::quit;
    startAccessibilityBus();
    if (HasFatalFailure()) {
        return false;
    }
    if (listening && !m_client->listen()) {
        // The ASSERT macros return without a value and so cannot be used in a function returning
        // bool.
        ADD_FAILURE() << "the client could not listen for events";
        return false;
    }
    return true;
}

std::optional<AtSpiNode> AccessibleAppTest::waitFor(const std::function<bool(const AtSpiNode&)>& accept,
                                                    int timeoutMs) {
    std::optional<AtSpiNode> found;
    (void)QTest::qWaitFor(
        [&] {
            // Returning true here only ends the wait: found is still empty, so the caller gets
            // nullopt without sitting out the timeout.
            if (m_app && m_app->state() == QProcess::NotRunning) {
                return true;
            }
            // Looked up on each try until the program is on the bus, then kept for later waits. A
            // test that launches the program again has to reset m_root, as it names the old
            // process's connection.
            if (!m_root) {
                m_root = m_client->application(QStringLiteral("Tavrilon"));
            }
            if (m_root) {
                found = m_search == Search::showing ? m_client->findShowing(*m_root, accept)
                                                    : m_client->find(*m_root, accept);
            }
            return found.has_value();
        },
        timeoutMs);
    return found;
}

std::optional<AtSpiNode> AccessibleAppTest::waitFor(const QString& role, const QString& name, int timeoutMs) {
    return waitFor(
        [&](const AtSpiNode& node) {
            // Each of these is a call over the bus, and the role, checked first, spares the other
            // two for most objects. Showing is asked for even when m_search is everything.
            return m_client->roleName(node) == role && m_client->name(node) == name &&
                   m_client->hasState(node, AtSpiState::Showing);
        },
        timeoutMs);
}

QString AccessibleAppTest::tree() {
    if (!m_root) {
        return QStringLiteral("(the program is not on the bus)");
    }
    return m_client->dump(*m_root, m_search == Search::showing ? AtSpiClient::Dump::showing
                                                               : AtSpiClient::Dump::everything);
}

bool AccessibleAppTest::keys(const QStringList& names) {
    for (const QString& name : names) {
        if (!xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), name})) {
            return false;
        }
        // Gives the program time to act on the key before the next one, and keeps this process's
        // own events running meanwhile.
        QTest::qWait(150);
    }
    return true;
}

bool AccessibleAppTest::tabTo(const QString& namePrefix) {
    // The focus is looked at before each Tab, so a control that already has it needs no key, and
    // one up to 15 Tabs away is found.
    for (int i = 0; i < 16; ++i) {
        const std::optional<AtSpiNode> focused = m_root ? m_client->focused(*m_root) : std::nullopt;
        if (focused && m_client->name(*focused).startsWith(namePrefix)) {
            return true;
        }
        if (!keys({QStringLiteral("Tab")})) {
            return false;
        }
    }
    return false;
}

void AccessibleAppTest::waitForSettings() {
    ASSERT_TRUE(waitFor(QStringLiteral("push button"), QStringLiteral("Añadir entorno")))
        << "the first run's settings did not show\n"
        << tree().toStdString();
}

// Keys go to whichever window has the focus, so each shortcut is sent only after a control of the
// window before it is seen to be showing.
void AccessibleAppTest::openReports() {
    waitForSettings();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(keys({QStringLiteral("ctrl+alt+t")}));
    ASSERT_TRUE(waitFor(QStringLiteral("text"), QStringLiteral("Buscar o crear tarea…")))
        << tree().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("ctrl+r")}));
    ASSERT_TRUE(waitFor(QStringLiteral("push button"), QStringLiteral("Añadir registro")))
        << tree().toStdString();
}

} // namespace tavril::testing
