/*
 * Brings up an accessibility bus inside a test's D-Bus session and reads programs on it as an
 * assistive tool would. AccessibilityBus starts the launcher and asks it for the bus's address, to
 * which AtSpiClient then opens a connection of its own. An object is known by a service and a
 * path, and each query about it is a fresh blocking call, so the answers are current but a walk
 * over a large tree takes many round trips. Searches start from the root that application()
 * returns. Events come in separately, after listen(), and gather in m_events.
 */
#include "AtSpiClient.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QTest>

#include <atomic>

namespace tavril::testing {
namespace {

const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// Qt keeps its connections by name, and asking for a name in use returns the connection that
// already exists. The counter gives each user in this process its own: atspiClient1, atspiClient2
// and so on.
QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("atspiClient%1").arg(++counter);
}

} // namespace

// Failure is not reported directly: wherever this stops early, m_address stays empty, and that is
// what the caller has to check.
AccessibilityBus::AccessibilityBus(const QProcessEnvironment& session) {
    if (!isInstalled()) {
        return;
    }
    // The launcher reads the desktop's schemas and its bus configuration from the system's data folders,
    // which the tests' environment hides.
    QProcessEnvironment environment = session;
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    m_launcher.setProcessEnvironment(environment);
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_launcher.setStandardOutputFile(QProcess::nullDevice());
    m_launcher.start(kLauncher, {QStringLiteral("--launch-immediately")});
    if (!m_launcher.waitForStarted(5000)) {
        return;
    }
    // The launcher owns org.a11y.Bus on the session bus and hands out the accessibility bus's address.
    const QString connectionName = nextConnectionName();
    {
        // The inner block ends this handle's life before disconnectFromBus() gives up the name; Qt
        // closes the connection only when no handle is left.
        QDBusConnection bus = QDBusConnection::connectToBus(
            session.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), connectionName);
        (void)QTest::qWaitFor(
            [&] {
                // The launcher may be running without having taken its name yet, so an error reply
                // only leads to another try. A single try lasts at most a second, and the tries
                // end after about 10.
                const QDBusMessage reply =
                    bus.call(QDBusMessage::createMethodCall(
                                 QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                 QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                             QDBus::Block, 1000);
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    m_address = reply.arguments().first().toString();
                }
                return !m_address.isEmpty();
            },
            10000);
    }
    // This connection was needed for the address alone; clients connect to the accessibility bus
    // itself.
    QDBusConnection::disconnectFromBus(connectionName);
}

AccessibilityBus::~AccessibilityBus() {
    if (m_launcher.state() == QProcess::NotRunning) {
        return;
    }
    // The launcher gets 3 seconds to end in its own way before it is killed.
    m_launcher.terminate();
    if (!m_launcher.waitForFinished(3000)) {
        m_launcher.kill();
        m_launcher.waitForFinished(3000);
    }
}

bool AccessibilityBus::isInstalled() {
    return QFile::exists(kLauncher);
}

// m_bus is opened under m_connectionName, so the name has to be declared before it in the class:
// members are initialised in the order of declaration.
AtSpiClient::AtSpiClient(const QString& address)
    : m_connectionName(nextConnectionName())
    , m_bus(QDBusConnection::connectToBus(address, m_connectionName)) {}

AtSpiClient::~AtSpiClient() {
    QDBusConnection::disconnectFromBus(m_connectionName);
}

std::optional<AtSpiNode> AtSpiClient::application(const QString& appName) {
    const QStringList names = m_bus.interface()->registeredServiceNames().value();
    for (const QString& service : names) {
        // Unique names such as ":1.5" stand for one connection each, while well-known names are
        // further names for the same connections and would only have them asked twice. This
        // client's own connection is left out.
        if (!service.startsWith(QLatin1Char(':')) || service == m_bus.baseService()) {
            continue;
        }
        const AtSpiNode root{service, kRootPath};
        // The short timeout keeps a connection that does not answer from holding up the search for
        // more than half a second.
        if (name(root, 500) == appName) {
            return root;
        }
    }
    return std::nullopt;
}

// Returns an invalid QVariant when the call fails, which name() and description() turn into an
// empty string. A caller therefore cannot tell an object without a name from one that has gone.
QVariant AtSpiClient::property(const AtSpiNode& node, const QString& name, int timeoutMs) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kAccessible << name;
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    // Properties.Get wraps its answer in a D-Bus variant, so there are two layers to take off.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QString AtSpiClient::name(const AtSpiNode& node, int timeoutMs) {
    return property(node, QStringLiteral("Name"), timeoutMs).toString();
}

QString AtSpiClient::description(const AtSpiNode& node) {
    return property(node, QStringLiteral("Description")).toString();
}

QString AtSpiClient::roleName(const AtSpiNode& node) {
    const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetRoleName"));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

uint AtSpiClient::role(const AtSpiNode& node) {
    const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetRole"));
    return reply.arguments().isEmpty() ? 0 : reply.arguments().first().toUInt();
}

QList<AtSpiNode> AtSpiClient::children(const AtSpiNode& node) {
    QList<AtSpiNode> found;
    const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetChildren"));
    if (reply.arguments().isEmpty()) {
        return found;
    }
    // The reply is an array of (service, path) pairs. Reading moves through the argument in order,
    // so the begin and end calls have to mirror that structure exactly. The service is taken from
    // the pair and not from the parent, as a child may live on another connection.
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        found.append({service, path.path()});
    }
    list.endArray();
    return found;
}

bool AtSpiClient::hasState(const AtSpiNode& node, int state) {
    const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetState"));
    if (reply.arguments().isEmpty()) {
        return false;
    }
    // The states come as a bit set in 32-bit words: state 5 is bit 5 of the first word, state 34
    // is bit 2 of the second. A reply with too few words counts as the state not being set.
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().first());
    return words.size() > state / 32 && (words.at(state / 32) & (1u << (state % 32))) != 0;
}

// The offsets 0 and -1 ask for the text from its start to its end.
QString AtSpiClient::text(const AtSpiNode& node) {
    const QDBusMessage reply =
        call(node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

// The coordinate type is sent as 0u because D-Bus tells signed from unsigned integers, and the
// method takes an unsigned one.
QRect AtSpiClient::extents(const AtSpiNode& node) {
    // Coordinates on the screen (ATSPI_COORD_TYPE_SCREEN).
    const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Component"),
                                    QStringLiteral("GetExtents"), {QVariant::fromValue(0u)});
    if (reply.arguments().isEmpty()) {
        return {};
    }
    // The box is one structure of four integers, read in the order in which they are sent.
    const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

// Each entry carries a name, a description and a key binding. Only the name is kept, but all three
// have to be read to reach the next entry. The order is kept too, as doAction() uses the position.
QStringList AtSpiClient::actions(const AtSpiNode& node) {
    QStringList names;
    const QDBusMessage reply =
        call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
    if (reply.arguments().isEmpty()) {
        return names;
    }
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString action, description, keys;
        list.beginStructure();
        list >> action >> description >> keys;
        list.endStructure();
        names.append(action);
    }
    list.endArray();
    return names;
}

bool AtSpiClient::doAction(const AtSpiNode& node, const QString& action) {
    // DoAction takes a position and not a name: with the actions "Press" and "Toggle", asking for
    // "Toggle" sends 1. The list is read anew on each call, the match is exact, and the first of
    // two equal names wins.
    const qsizetype index = actions(node).indexOf(action);
    if (index < 0) {
        return false;
    }
    const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"),
                                    {static_cast<int>(index)});
    return !reply.arguments().isEmpty() && reply.arguments().first().toBool();
}

// The signals are connected before the registry is told, so that events sent as soon as it answers
// are not missed.
bool AtSpiClient::listen() {
    for (const QString& member :
         {QStringLiteral("StateChanged"), QStringLiteral("PropertyChange"), QStringLiteral("ChildrenChanged"),
          QStringLiteral("TextChanged"), QStringLiteral("Announcement")}) {
        // An empty service and path match any sender and any object. The slot is found by its name
        // at run time, so renaming eventArrived() would still compile but would stop the events.
        m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), member, this,
                      SLOT(eventArrived(QDBusMessage)));
    }
    QDBusMessage registration = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    registration << QStringLiteral("object:") << QStringList() << QString();
    if (m_bus.call(registration, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    // An older registry takes the event's kind alone.
    registration.setArguments({QStringLiteral("object:")});
    return m_bus.call(registration, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// Stores the path, the event's name and its first two arguments; a missing argument is stored as
// an empty string or 0. The sender is not kept, so equal paths from two programs look the same in
// the log.
void AtSpiClient::eventArrived(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    m_events.append({message.path(), message.member(),
                     arguments.isEmpty() ? QString() : arguments.at(0).toString(),
                     arguments.size() > 1 ? arguments.at(1).toInt() : 0});
}

// One line for each event, in order of arrival: path, member, detail and detail1, separated by
// spaces.
QString AtSpiClient::eventLog() const {
    QString text;
    for (const AtSpiEvent& event : m_events) {
        text += event.path + QLatin1Char(' ') + event.member + QLatin1Char(' ') + event.detail +
                QLatin1Char(' ') + QString::number(event.detail1) + QLatin1Char('\n');
    }
    return text;
}

QList<AtSpiNode> AtSpiClient::all(const AtSpiNode& root, int depth) {
    QList<AtSpiNode> found{root};
    // The limit ends the recursion if the tree is endlessly deep or an object turns up among its
    // own descendants. The starting object comes first in the list, and each object comes before
    // its children.
    if (depth < 60) {
        for (const AtSpiNode& child : children(root)) {
            found += all(child, depth + 1);
        }
    }
    return found;
}

std::optional<AtSpiNode> AtSpiClient::find(const AtSpiNode& root,
                                           const std::function<bool(const AtSpiNode&)>& accept) {
    return walk(root, accept, false, 0);
}

std::optional<AtSpiNode> AtSpiClient::findShowing(const AtSpiNode& root,
                                                  const std::function<bool(const AtSpiNode&)>& accept) {
    return walk(root, accept, true, 0);
}

std::optional<AtSpiNode> AtSpiClient::walk(const AtSpiNode& root,
                                           const std::function<bool(const AtSpiNode&)>& accept,
                                           bool showingOnly, int depth) {
    // An object that is not showing rules out everything under it, which also saves the calls for
    // that subtree. The starting object is exempt, so a search still goes on below a root that
    // does not report itself as showing.
    if (depth > 60 || (showingOnly && depth > 0 && !hasState(root, AtSpiState::Showing))) {
        return std::nullopt;
    }
    // The object itself is tried before its children are fetched, so the first match in tree order
    // ends the walk without further calls.
    if (accept(root)) {
        return root;
    }
    for (const AtSpiNode& child : children(root)) {
        if (auto found = walk(child, accept, showingOnly, depth + 1)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<AtSpiNode> AtSpiClient::findShowing(const AtSpiNode& root, const QString& role,
                                                  const QString& exactName) {
    // The role is compared first, so that the name is asked for only where the role fits.
    return findShowing(
        root, [&](const AtSpiNode& node) { return roleName(node) == role && name(node) == exactName; });
}

std::optional<AtSpiNode> AtSpiClient::focused(const AtSpiNode& root) {
    // A window that has the keyboard may say so too: the deepest object that does is the control.
    std::optional<AtSpiNode> deepest;
    // Goes through the whole showing tree and lets each focused object replace the one found
    // before. Parents are visited before their children, so within a branch the deeper object
    // stays; between separate branches the one visited later does. It is a std::function because
    // the lambda has to call itself.
    const std::function<void(const AtSpiNode&, int)> visit = [&](const AtSpiNode& node, int depth) {
        if (depth > 60 || (depth > 0 && !hasState(node, AtSpiState::Showing))) {
            return;
        }
        // The starting object never counts, so a tree in which only the root claims the focus
        // gives nullopt.
        if (depth > 0 && hasState(node, AtSpiState::Focused)) {
            deepest = node;
        }
        for (const AtSpiNode& child : children(node)) {
            visit(child, depth + 1);
        }
    };
    visit(root, 0);
    return deepest;
}

QString AtSpiClient::describe(const std::optional<AtSpiNode>& node) {
    return node ? roleName(*node) + QStringLiteral(": ") + name(*node) : QStringLiteral("(nothing)");
}

QString AtSpiClient::dump(const AtSpiNode& root, Dump what, int depth) {
    // Two spaces of indent for each level, so an object at depth 2 starts after four. The starting
    // object's line is written whatever its state.
    QString text = QString(depth * 2, QLatin1Char(' ')) + roleName(root) + QStringLiteral(": ") + name(root) +
                   (hasState(root, AtSpiState::Focused) ? QStringLiteral(" [focused]") : QString()) +
                   QLatin1Char('\n');
    if (depth < 40) {
        for (const AtSpiNode& child : children(root)) {
            // The check comes before the recursion, so a child that is not showing takes its whole
            // subtree out of the text.
            if (what == Dump::everything || hasState(child, AtSpiState::Showing)) {
                text += dump(child, what, depth + 1);
            }
        }
    }
    return text;
}

// Blocks for up to 5 seconds. An error or a timeout comes back as a message too, of type
// ErrorMessage, so a caller that must know whether the call succeeded has to look at the type.
QDBusMessage AtSpiClient::call(const AtSpiNode& node, const QString& interface, const QString& method,
                               const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(arguments);
    return m_bus.call(message, QDBus::Block, 5000);
}

} // namespace tavril::testing
