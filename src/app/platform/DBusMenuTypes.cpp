/*
 * Marshals the menu structs to and from D-Bus messages and registers them with QtDBus. Each struct
 * has a pair of stream operators that write and read its fields in the same order inside one D-Bus
 * structure; that order is the wire signature, so a change in one operator needs the same change
 * in its partner. QtDBus can use the operators only once registerDBusMenuTypes() has run.
 */
#include "platform/DBusMenuTypes.h"

#include <QDBusMetaType>

namespace tavril {

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is given up front, so an item without children still writes an empty array
    // with the right signature, av.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children) {
        // A D-Bus signature cannot refer to itself, so a child travels inside a variant;
        // marshalling that variant calls this operator again, one level deeper.
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // Emptied first, since children are appended below and a reused item would keep its old ones.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant wrapped;
        argument >> wrapped;
        DBusMenuLayoutItem child;
        // A structure inside a variant arrives as a QDBusArgument still to be read; streaming it
        // into child calls this operator again, down to nodes whose array is empty.
        wrapped.variant().value<QDBusArgument>() >> child;
        item.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys) {
    argument.beginStructure();
    argument << keys.id << keys.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys) {
    argument.beginStructure();
    argument >> keys.id >> keys.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void registerDBusMenuTypes() {
    // The initialiser runs on the first call only, and C++ makes concurrent first calls wait for
    // it.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<DBusMenuShortcut>();
        // QtDBus finds a slot's or a signal's parameter types by the names written in its signature, and
        // a list's registered name is its full type: without these aliases EventGroup answers UnknownMethod
        // and ItemsPropertiesUpdated is never relayed.
        qRegisterMetaType<DBusMenuItemList>("tavril::DBusMenuItemList");
        qRegisterMetaType<DBusMenuItemKeysList>("tavril::DBusMenuItemKeysList");
        qRegisterMetaType<DBusMenuEventList>("tavril::DBusMenuEventList");
        qRegisterMetaType<DBusMenuShortcut>("tavril::DBusMenuShortcut");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace tavril
