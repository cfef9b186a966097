/*
 * Plays a desktop's tray host on a D-Bus session, so a test can see and drive a program's status
 * item and menu as a panel would. An item that registers through the adaptor is recorded by the
 * host, which then subscribes to its signals; the slots count them and keep a copy of the menu.
 * Reads and clicks go the other way, through one call helper that keeps the event loop turning
 * while it waits. A private bus daemon can carry it all, and must outlive the traffic on it. The
 * watcher name has to be claimed before an item can find the host.
 */
#include "FakeStatusNotifierHost.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace tavril::testing {

namespace {

// Properties that are absent count as their defaults (enabled, not toggled), so the map may hold
// only what differs. Marks go on from the inside out: label "Mute" with toggle-state 1, enabled
// false and the shortcut Control, M gives "[✓ Mute]", a tab, then "Control+M".
QString menuLine(const QVariantMap& p) {
    if (p.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
        return QStringLiteral("-");
    }
    QString line = p.value(QStringLiteral("label")).toString();
    if (p.value(QStringLiteral("toggle-state"), 0).toInt() == 1) {
        line = QStringLiteral("✓ ") + line;
    }
    if (!p.value(QStringLiteral("enabled"), true).toBool()) {
        line = QLatin1Char('[') + line + QLatin1Char(']');
    }
    if (p.contains(QStringLiteral("shortcut"))) {
        tavril::DBusMenuShortcut shortcut;
        const QVariant value = p.value(QStringLiteral("shortcut"));
        // A structure that came over the bus is still a marshalled QDBusArgument and has to be
        // streamed out; one put into the map in this process already has its type.
        if (value.canConvert<QDBusArgument>()) {
            value.value<QDBusArgument>() >> shortcut;
        } else {
            shortcut = value.value<tavril::DBusMenuShortcut>();
        }
        QStringList chords;
        for (const QStringList& chord : shortcut) {
            chords << chord.join(QLatin1Char('+'));
        }
        line += QLatin1Char('\t') + chords.join(QLatin1Char(' '));
    }
    return line;
}

// Qt hands back the existing connection when a name is used twice, so each host needs a name of
// its own to get its own connection.
QString connectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("fakeStatusNotifierHost-%1").arg(++counter);
}

} // namespace

// A session bus that starts nothing on demand. The standard session configuration would start the
// desktop's services when a program calls them (the keyring, for a token lookup), and those services share
// the tests' one runtime folder: two buses started side by side then each start a keyring that fights over
// it, and a program's synchronous lookup can wait for the bus's time-out. Here a call to a missing service
// fails at once, as on a desktop without it.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

PrivateDBus::PrivateDBus() {
    // The daemon is another process that reads the file by its name, so the text must be flushed
    // out of Qt's buffer before the start.
    if (!m_config.open() || m_config.write(kBusConfig) < 0 || !m_config.flush()) {
        return;
    }
    // Without --nofork the daemon would detach from this QProcess and the destructor's kill would
    // miss it. The address goes to descriptor 1, the standard output read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + m_config.fileName(), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000)) {
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
}

PrivateDBus::~PrivateDBus() {
    for (const QString& name : std::as_const(m_connections)) {
        QDBusConnection::disconnectFromBus(name);
    }
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

// The name is remembered for the destructor, which closes these connections before it kills the
// daemon. It must be unique in the process, or Qt returns the connection that already has it.
QDBusConnection PrivateDBus::connect(const QString& name) {
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

// An empty address means the session bus of the environment. The adaptor is attached before the
// object is registered, so that its interface is exported with it; the host owns it as its QObject
// parent. The watcher's name is not claimed here but in appear().
FakeStatusNotifierHost::FakeStatusNotifierHost(const QString& busAddress)
    : m_bus(busAddress.isEmpty()
                ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName())
                : QDBusConnection::connectToBus(busAddress, connectionName())) {
    tavril::registerStatusNotifierTypes();
    new FakeStatusNotifierWatcherAdaptor(this);
    m_bus.registerObject(tavril::StatusNotifierItem::watcherPath, this);
}

FakeStatusNotifierHost::~FakeStatusNotifierHost() {
    leave();
    m_bus.unregisterObject(tavril::StatusNotifierItem::watcherPath);
    const QString name = m_bus.name();
    // Qt closes a connection only once no QDBusConnection refers to it, so the member lets go
    // first. The name is read before that, as it is lost with the assignment.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

// False when the name could not be had, for instance because another watcher holds it; leave()
// then knows there is nothing to give back.
bool FakeStatusNotifierHost::appear() {
    m_owned = m_bus.registerService(tavril::StatusNotifierItem::watcherService);
    return m_owned;
}

void FakeStatusNotifierHost::leave() {
    if (m_owned) {
        m_bus.unregisterService(tavril::StatusNotifierItem::watcherService);
        m_owned = false;
    }
    m_items.clear();
}

// Runs the event loop while it waits, since the registration is itself a call that this loop
// delivers. Returns at once if an item is already there.
bool FakeStatusNotifierHost::waitForItem(int timeoutMs) {
    return QTest::qWaitFor([this] { return !m_items.isEmpty(); }, timeoutMs);
}

void FakeStatusNotifierHost::registerItem(const QString& service, const QDBusMessage&) {
    m_items.append(service);
    follow(service);
}

void FakeStatusNotifierHost::follow(const QString& service) {
    const QString path = tavril::StatusNotifierItem::itemPath;
    const QString interface = tavril::StatusNotifierItem::itemInterface;
    m_bus.connect(service, path, interface, QStringLiteral("XAyatanaNewLabel"), this,
                  SLOT(onNewLabel(QString, QString)));
    m_bus.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(service, path, interface, QStringLiteral("NewIcon"), this, SLOT(onNewIcon()));
    m_bus.connect(service, path, interface, QStringLiteral("NewToolTip"), this, SLOT(onNewToolTip()));
    m_bus.connect(service, tavril::StatusNotifierItem::menuPath, QStringLiteral("com.canonical.dbusmenu"),
                  QStringLiteral("LayoutUpdated"), this, SLOT(onLayoutUpdated(uint, int)));
    // The slot takes the whole message because the two arrays of structures are demarshalled by
    // hand there.
    m_bus.connect(service, tavril::StatusNotifierItem::menuPath, QStringLiteral("com.canonical.dbusmenu"),
                  QStringLiteral("ItemsPropertiesUpdated"), this,
                  SLOT(onItemsPropertiesUpdated(QDBusMessage)));
}

// Waits with the event loop running, so an item living in this same thread can still answer; a
// blocking call would starve it. Signals are also handled meanwhile, so the host's state may
// change before this returns. D-Bus gives up after 5000 ms, and the 6000 ms leave room for that
// error to arrive as the reply.
QDBusMessage FakeStatusNotifierHost::call(const QString& path, const QString& interface,
                                          const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(item(), path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = m_bus.asyncCall(message, 5000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000)) {
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Timeout"), method);
    }
    return pending.reply();
}

QDBusMessage FakeStatusNotifierHost::callItem(const QString& method, const QVariantList& arguments) {
    return call(tavril::StatusNotifierItem::itemPath, tavril::StatusNotifierItem::itemInterface, method,
                arguments);
}

QDBusMessage FakeStatusNotifierHost::callMenu(const QString& method, const QVariantList& arguments) {
    return call(tavril::StatusNotifierItem::menuPath, QStringLiteral("com.canonical.dbusmenu"), method,
                arguments);
}

// Get wraps its value in a D-Bus variant, which is taken off here. A failed call gives an invalid
// QVariant.
QVariant FakeStatusNotifierHost::property(const QString& name) {
    const QDBusMessage reply =
        call(tavril::StatusNotifierItem::itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {tavril::StatusNotifierItem::itemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

tavril::DBusImageList FakeStatusNotifierHost::iconPixmaps() {
    tavril::DBusImageList images;
    property(QStringLiteral("IconPixmap")).value<QDBusArgument>() >> images;
    return images;
}

tavril::DBusToolTip FakeStatusNotifierHost::toolTip() {
    tavril::DBusToolTip toolTip;
    property(QStringLiteral("ToolTip")).value<QDBusArgument>() >> toolTip;
    return toolTip;
}

tavril::DBusMenuLayoutItem FakeStatusNotifierHost::menuLayout() {
    // Asks from the root (0), to full depth (-1), with an empty name list for every property. A
    // failed call leaves the layout empty, so callers can't tell it from a menu without entries.
    const QDBusMessage reply = callMenu(QStringLiteral("GetLayout"), {0, -1, QStringList()});
    tavril::DBusMenuLayoutItem layout;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
        m_revision = reply.arguments().at(0).toUInt();
        reply.arguments().at(1).value<QDBusArgument>() >> layout;
    }
    return layout;
}

QStringList FakeStatusNotifierHost::menuLines() {
    QStringList lines;
    for (const tavril::DBusMenuLayoutItem& entry : menuLayout().children) {
        lines << menuLine(entry.properties);
    }
    return lines;
}

// The menu as a host that caches it would show it, unlike menuLines(), which fetches it afresh
// each time. It fetches only after a layout change; otherwise it relies on the property updates
// applied to the copy.
QStringList FakeStatusNotifierHost::keptMenuLines() {
    if (m_keptStale) {
        // Cleared before the fetch: a LayoutUpdated that arrives during the wait sets it again,
        // and the next read fetches once more. Clearing it afterwards would lose that change.
        m_keptStale = false;
        const tavril::DBusMenuLayoutItem layout = menuLayout();
        std::map<int, QVariantMap> kept;
        m_keptOrder.clear();
        for (const tavril::DBusMenuLayoutItem& entry : layout.children) {
            // New values are laid over the old ones, so a property the layout leaves out keeps its
            // former value. An entry kept as label "A", enabled false, that now comes with only
            // label "B" still reads "[B]". Entries no longer in the layout are dropped.
            QVariantMap properties = m_kept[entry.id];
            for (auto it = entry.properties.cbegin(); it != entry.properties.cend(); ++it) {
                properties.insert(it.key(), it.value());
            }
            kept[entry.id] = properties;
            m_keptOrder << entry.id;
        }
        m_kept = std::move(kept);
    }
    QStringList lines;
    for (const int id : std::as_const(m_keptOrder)) {
        lines << menuLine(m_kept[id]);
    }
    return lines;
}

// Returns the ids the menu did not know, so an empty list means all were found; nullopt means the
// call itself failed, and only then is `error` written.
std::optional<QList<int>> FakeStatusNotifierHost::clickWithEventGroup(const QList<int>& ids, QString* error) {
    tavril::DBusMenuEventList events;
    for (const int id : ids) {
        events.append(tavril::DBusMenuEvent{id, QStringLiteral("clicked"), QDBusVariant(0), 0u});
    }
    const QDBusMessage reply = callMenu(QStringLiteral("EventGroup"), {QVariant::fromValue(events)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        if (error) {
            *error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        }
        return std::nullopt;
    }
    QList<int> notFound;
    const QVariant value = reply.arguments().first();
    if (value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> notFound;
    } else {
        notFound = value.value<QList<int>>();
    }
    return notFound;
}

bool FakeStatusNotifierHost::clickWithEvent(int id) {
    // The data must travel as a D-Bus variant, hence the QDBusVariant inside the QVariant; a bare
    // 0 would be sent as an integer. True says only that the call was answered without an error.
    const QDBusMessage reply = callMenu(
        QStringLiteral("Event"), {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Compares the raw label, without the marks menuLine() adds. The first match wins, and -1 means
// none.
int FakeStatusNotifierHost::menuEntryId(const QString& label) {
    for (const tavril::DBusMenuLayoutItem& entry : menuLayout().children) {
        if (entry.properties.value(QStringLiteral("label")).toString() == label) {
            return entry.id;
        }
    }
    return -1;
}

// The value is thrown away; the round trip is the point. D-Bus keeps one sender's messages in
// order, so signals the item sent before this reply have arrived by then, and the last line runs
// what is still queued.
void FakeStatusNotifierHost::sync() {
    property(QStringLiteral("Id"));
    QCoreApplication::processEvents();
}

// Leaves lastLabel and the kept menu alone, so counting can restart without forgetting what the
// host has seen.
void FakeStatusNotifierHost::resetCounts() {
    newLabels = 0;
    labelPropertyChanges = 0;
    newIcons = 0;
    newToolTips = 0;
    layoutUpdates = 0;
    propertyUpdates = 0;
    lastRemovedProperties.clear();
}

void FakeStatusNotifierHost::onNewLabel(const QString& label, const QString&) {
    ++newLabels;
    lastLabel = label;
}

void FakeStatusNotifierHost::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                 const QStringList&) {
    if (interface == tavril::StatusNotifierItem::itemInterface &&
        changed.contains(QStringLiteral("XAyatanaLabel"))) {
        ++labelPropertyChanges;
    }
}

void FakeStatusNotifierHost::onNewIcon() {
    ++newIcons;
}

void FakeStatusNotifierHost::onNewToolTip() {
    ++newToolTips;
}

// Only marks the copy as stale; the fetch waits until keptMenuLines() is called.
void FakeStatusNotifierHost::onLayoutUpdated(uint revision, int) {
    ++layoutUpdates;
    m_revision = revision;
    m_keptStale = true;
}

void FakeStatusNotifierHost::onItemsPropertiesUpdated(const QDBusMessage& message) {
    if (message.arguments().size() != 2) {
        ADD_FAILURE() << "ItemsPropertiesUpdated with " << message.arguments().size() << " arguments";
        return;
    }
    ++propertyUpdates;
    tavril::DBusMenuItemList updated;
    tavril::DBusMenuItemKeysList removed;
    message.arguments().at(0).value<QDBusArgument>() >> updated;
    message.arguments().at(1).value<QDBusArgument>() >> removed;
    for (const tavril::DBusMenuItem& item : std::as_const(updated)) {
        // Entries not in the copy are ignored: they come with their properties at the next layout
        // fetch.
        if (const auto found = m_kept.find(item.id); found != m_kept.end()) {
            for (auto it = item.properties.cbegin(); it != item.properties.cend(); ++it) {
                found->second.insert(it.key(), it.value());
            }
        }
    }
    // Holds the removals of the latest signal only. Removals are applied after the updates, so a
    // name present in both ends up gone, and they are noted even for entries not in the copy.
    lastRemovedProperties.clear();
    for (const tavril::DBusMenuItemKeys& keys : std::as_const(removed)) {
        lastRemovedProperties[keys.id] = keys.names;
        if (const auto found = m_kept.find(keys.id); found != m_kept.end()) {
            for (const QString& name : keys.names) {
                found->second.remove(name);
            }
        }
    }
}

FakeStatusNotifierWatcherAdaptor::FakeStatusNotifierWatcherAdaptor(FakeStatusNotifierHost* host)
    : QDBusAbstractAdaptor(host)
    , m_host(host) {
    // The signal is emitted by hand below, so the adaptor need not relay signals of the host.
    setAutoRelaySignals(false);
}

void FakeStatusNotifierWatcherAdaptor::RegisterStatusNotifierItem(const QString& service,
                                                                  const QDBusMessage& message) {
    // The host records and follows the item before the signal goes out, so whoever hears it finds
    // the item already known.
    m_host->registerItem(service, message);
    emit StatusNotifierItemRegistered(service);
}

} // namespace tavril::testing
