#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavril::testing {

// Bits of an AT-SPI state set (AtspiStateType).
namespace AtSpiState {
constexpr int Checked = 4;
constexpr int Enabled = 8;
constexpr int Focusable = 11;
constexpr int Focused = 12;
constexpr int Selected = 23;
constexpr int Sensitive = 24;
constexpr int Showing = 25;
} // namespace AtSpiState

// One object of the accessibility tree: the bus name of its application and its path.
struct AtSpiNode {
    QString service;
    QString path;

    bool operator==(const AtSpiNode&) const = default;
};

// The desktop's accessibility bus for a test's own D-Bus session: at-spi2-core's launcher, started on that
// session and asked for the bus's address, as a desktop session brings it up. Stopped by the destructor.
class AccessibilityBus {
public:
    // `session` is the environment the launcher runs in (its D-Bus session, its display).
    explicit AccessibilityBus(const QProcessEnvironment& session);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Whether at-spi2-core is installed at all: without it a test skips.
    static bool isInstalled();
    // The accessibility bus's address; empty when the launcher did not answer.
    const QString& address() const { return m_address; }

private:
    QProcess m_launcher;
    QString m_address;
};

// A client of the accessibility bus, as a screen reader or a UI automation tool is: it reads a program's
// tree with nothing but AT-SPI's D-Bus interfaces. Every call blocks for its answer.
class AtSpiClient {
public:
    explicit AtSpiClient(const QString& address);
    ~AtSpiClient();
    AtSpiClient(const AtSpiClient&) = delete;
    AtSpiClient& operator=(const AtSpiClient&) = delete;

    bool isConnected() const { return m_bus.isConnected(); }

    // The root of the application whose accessible root is called `appName`.
    std::optional<AtSpiNode> application(const QString& appName);

    QString name(const AtSpiNode& node, int timeoutMs = 5000);
    QString description(const AtSpiNode& node);
    QString roleName(const AtSpiNode& node);
    QList<AtSpiNode> children(const AtSpiNode& node);
    bool hasState(const AtSpiNode& node, int state);
    // The whole text of an editable or text object; empty for others.
    QString text(const AtSpiNode& node);
    // Where the object stands on the screen; empty when it tells none.
    QRect extents(const AtSpiNode& node);

    // The first object under `root` (depth first, root included) that passes; subtrees that are not showing
    // are passed over, as nothing in them is on screen.
    std::optional<AtSpiNode> findShowing(const AtSpiNode& root,
                                         const std::function<bool(const AtSpiNode&)>& accept, int depth = 0);
    // The showing object with that role and name under root.
    std::optional<AtSpiNode> findShowing(const AtSpiNode& root, const QString& role,
                                         const QString& exactName);
    // The object that holds the keyboard focus under root, if one does.
    std::optional<AtSpiNode> focused(const AtSpiNode& root);
    // "role: name" of an object, as a failing test shows it.
    QString describe(const std::optional<AtSpiNode>& node);
    // Every showing role and name under root, one per line, indented: what a failing test shows.
    QString dump(const AtSpiNode& root, int depth = 0);

private:
    QDBusMessage call(const AtSpiNode& node, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    QVariant property(const AtSpiNode& node, const QString& name, int timeoutMs = 5000);

    QString m_connectionName;
    QDBusConnection m_bus;
};

} // namespace tavril::testing
