#pragma once

#include "platform/DBusMenuTypes.h"
#include "platform/StatusNotifierItem.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <map>
#include <optional>

namespace tavril::testing {

// A D-Bus daemon of one test's own. Tests run side by side on one session bus; a panel of one test must not
// be seen by another's status item. Connections made through it are closed when it goes.
class PrivateDBus final {
public:
    PrivateDBus();
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    // Empty when the daemon could not be started.
    const QString& address() const { return m_address; }
    // A new connection to the daemon under that name.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryFile m_config;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// A panel of the tests' own on a bus: it owns org.kde.StatusNotifierWatcher from a connection of
// its own (as a real panel is another process), takes item registrations, and as a host reads the items'
// properties and menus and counts the signals they send. Calls to the item are made asynchronously and
// waited for with the event loop running, since the item lives in the same thread.
class FakeStatusNotifierHost final : public QObject {
    Q_OBJECT
public:
    // On the session bus, or on the bus at that address.
    explicit FakeStatusNotifierHost(const QString& busAddress = QString());
    ~FakeStatusNotifierHost() override;

    QDBusConnection& bus() { return m_bus; }
    // Takes the watcher's name; false when another owner has it.
    bool appear();
    // Gives the name up, as a panel that quits.
    void leave();

    const QStringList& registeredItems() const { return m_items; }
    // Waits until an item registered (true) or the time is up.
    bool waitForItem(int timeoutMs = 5000);
    // The service of the last registered item.
    QString item() const { return m_items.isEmpty() ? QString() : m_items.last(); }

    // Reads a property of the item's org.kde.StatusNotifierItem interface; invalid on failure.
    QVariant property(const QString& name);
    QString stringProperty(const QString& name) { return property(name).toString(); }
    tavril::DBusImageList iconPixmaps();
    tavril::DBusToolTip toolTip();
    // The item's menu as a panel sees it: the whole layout at revision revision().
    tavril::DBusMenuLayoutItem menuLayout();
    // The root menu's entries in order, a separator as "-", a disabled entry in brackets, a checked one
    // with "✓ " in front, a shortcut after a tab ("Ajustes…\tControl+comma").
    QStringList menuLines();
    uint menuRevision() const { return m_revision; }
    // The root menu as a host that keeps what it learnt shows it (the GTK hosts do): the entries under
    // their ids, a new layout's properties merged into what each id had (none taken away), and
    // ItemsPropertiesUpdated applied as it comes. Read again after every LayoutUpdated, as such a host does
    // when it next shows the menu.
    QStringList keptMenuLines();
    // Clicks entries the way GTK hosts do, all in one EventGroup call; the ids the item did not find, or
    // none when the call failed (with the error in `error`).
    std::optional<QList<int>> clickWithEventGroup(const QList<int>& ids, QString* error = nullptr);
    // Clicks one entry the way Qt hosts do (LXQt, KDE); whether the call succeeded.
    bool clickWithEvent(int id);
    // The id of the root menu's entry with that label; -1 when none.
    int menuEntryId(const QString& label);
    // Calls a method of the item (or of its menu) and waits for the reply.
    QDBusMessage callItem(const QString& method, const QVariantList& arguments);
    QDBusMessage callMenu(const QString& method, const QVariantList& arguments);
    // Any call to the item's service.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments);
    // A round trip to the item: every signal the item sent before it has arrived afterwards.
    void sync();

    // Signals seen from the item since the last reset.
    int newLabels = 0;
    int labelPropertyChanges = 0;
    int newIcons = 0;
    int newToolTips = 0;
    int layoutUpdates = 0;
    int propertyUpdates = 0;
    // The property names the last ItemsPropertiesUpdated took away, per id.
    QMap<int, QStringList> lastRemovedProperties;
    QString lastLabel;
    void resetCounts();

public slots:
    // The watcher's interface, as its adaptor forwards it.
    void registerItem(const QString& service, const QDBusMessage& message);

private slots:
    void onNewLabel(const QString& label, const QString& guide);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&);
    void onNewIcon();
    void onNewToolTip();
    void onLayoutUpdated(uint revision, int parent);
    void onItemsPropertiesUpdated(const QDBusMessage& message);

private:
    void follow(const QString& service);

    QDBusConnection m_bus;
    QStringList m_items;
    uint m_revision = 0;
    std::map<int, QVariantMap> m_kept;
    QList<int> m_keptOrder;
    bool m_keptStale = true;
    bool m_owned = false;
};

// The org.kde.StatusNotifierWatcher interface of the fake.
class FakeStatusNotifierWatcherAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit FakeStatusNotifierWatcherAdaptor(FakeStatusNotifierHost* host);
    QStringList items() const { return m_host->registeredItems(); }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    FakeStatusNotifierHost* m_host;
};

} // namespace tavril::testing
