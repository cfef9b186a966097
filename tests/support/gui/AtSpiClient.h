#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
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
constexpr int Active = 1;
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

// One event a program sent on the accessibility bus (org.a11y.atspi.Event.Object).
struct AtSpiEvent {
    QString path;
    QString member;
    QString detail;
    int detail1 = 0;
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
// tree, texts and places, asks for actions and listens to the events a screen reader registers for, with
// nothing but AT-SPI's D-Bus interfaces. Every call blocks for its answer.
class AtSpiClient final : public QObject {
    Q_OBJECT

public:
    explicit AtSpiClient(const QString& address);
    ~AtSpiClient() override;
    AtSpiClient(const AtSpiClient&) = delete;
    AtSpiClient& operator=(const AtSpiClient&) = delete;

    bool isConnected() const { return m_bus.isConnected(); }

    // The root of the application whose accessible root is called `appName`.
    std::optional<AtSpiNode> application(const QString& appName);

    QString name(const AtSpiNode& node, int timeoutMs = 5000);
    QString description(const AtSpiNode& node);
    QString roleName(const AtSpiNode& node);
    // The role's number (AtspiRole).
    uint role(const AtSpiNode& node);
    QList<AtSpiNode> children(const AtSpiNode& node);
    bool hasState(const AtSpiNode& node, int state);
    // The whole text of an editable or text object; empty for others.
    QString text(const AtSpiNode& node);
    // Where the object stands on the screen; empty when it tells none.
    QRect extents(const AtSpiNode& node);

    // The names of the actions the object offers ("Press", "Toggle").
    QStringList actions(const AtSpiNode& node);
    // Asks for the named action as an assistive tool does; true when the program took it.
    bool doAction(const AtSpiNode& node, const QString& action);
    bool press(const AtSpiNode& node) { return doAction(node, QStringLiteral("Press")); }

    // Asks the registry for every object event, as a screen reader does at start: a program sends events
    // only of the kinds some client registered for. What comes is kept in events().
    bool listen();
    const QList<AtSpiEvent>& events() const { return m_events; }
    void clearEvents() { m_events.clear(); }
    // What came, one event a line (path, kind, detail, value): what a failing test shows.
    QString eventLog() const;

    // Every object under root, depth first, root first.
    QList<AtSpiNode> all(const AtSpiNode& root, int depth = 0);
    // The first object under `root` (depth first, root included) that passes, showing or not.
    std::optional<AtSpiNode> find(const AtSpiNode& root, const std::function<bool(const AtSpiNode&)>& accept);
    // The first object under `root` (depth first, root included) that passes; subtrees that are not showing
    // are passed over, as nothing in them is on screen.
    std::optional<AtSpiNode> findShowing(const AtSpiNode& root,
                                         const std::function<bool(const AtSpiNode&)>& accept);
    // The showing object with that role and name under root.
    std::optional<AtSpiNode> findShowing(const AtSpiNode& root, const QString& role,
                                         const QString& exactName);
    // The object that holds the keyboard focus under root, if one does.
    std::optional<AtSpiNode> focused(const AtSpiNode& root);
    // "role: name" of an object, as a failing test shows it.
    QString describe(const std::optional<AtSpiNode>& node);
    // Every role and name under root, one per line, indented: what a failing test shows. Only what shows,
    // unless the hidden objects are asked for too.
    enum class Dump { showing, everything };
    QString dump(const AtSpiNode& root, Dump what = Dump::showing, int depth = 0);

private slots:
    void eventArrived(const QDBusMessage& message);

private:
    QDBusMessage call(const AtSpiNode& node, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    std::optional<AtSpiNode> walk(const AtSpiNode& root, const std::function<bool(const AtSpiNode&)>& accept,
                                  bool showingOnly, int depth);
    QVariant property(const AtSpiNode& node, const QString& name, int timeoutMs = 5000);

    QString m_connectionName;
    QDBusConnection m_bus;
    QList<AtSpiEvent> m_events;
};

} // namespace tavril::testing
