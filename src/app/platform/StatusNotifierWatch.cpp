/*
 * Keeps two flags, whether a watcher owns its bus name and whether a host is registered with it,
 * and reports when their combination changes. Changes of the name's owner, the watcher's host
 * signals and an asynchronous property read all feed the flags. After construction they change
 * through setState(), which compares availability before and after so that repeated news stays
 * silent.
 */
#include "platform/StatusNotifierWatch.h"

#include "platform/StatusNotifierItem.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tavril {

StatusNotifierWatch::StatusNotifierWatch(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_names(StatusNotifierItem::watcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange) {
    if (!m_bus.isConnected()) {
        return;
    }
    connect(&m_names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); });
    const QString& service = StatusNotifierItem::watcherService;
    const QString& path = StatusNotifierItem::watcherPath;
    const QString& interface = StatusNotifierItem::watcherInterface;
    // Subscribed before the present state is asked for, so a change in between is not lost.
    m_bus.connect(service, path, interface, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(hostRegistered()));
    m_bus.connect(service, path, interface, QStringLiteral("StatusNotifierHostUnregistered"), this,
                  SLOT(hostUnregistered()));
    if (QDBusConnectionInterface* daemon = m_bus.interface()) {
        // Set without a signal, as no one can be connected yet; callers read the starting state
        // from isAvailable(). A failed query counts as absent.
        m_watcherPresent = daemon->isServiceRegistered(service).value();
    }
    if (m_watcherPresent) {
        readHostRegistered();
    }
}

void StatusNotifierWatch::ownerChanged(const QString& newOwner) {
    if (newOwner.isEmpty()) {
        setState(false, m_hostRegistered);
        return;
    }
    const bool wasPresent = m_watcherPresent;
    // A new watcher is taken at its word until it says no host is there.
    setState(true, true);
    // A direct handover arrives as one change while the flag is still set. A watcher that left
    // first has cleared it, and its return shows as availableChanged() instead.
    if (wasPresent) {
        emit watcherRestarted();
    }
    readHostRegistered();
}

void StatusNotifierWatch::readHostRegistered() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        StatusNotifierItem::watcherService, StatusNotifierItem::watcherPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << StatusNotifierItem::watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        // The watcher may have left while the answer was under way; testing the flag keeps a late
        // reply from marking it present again.
        const QDBusPendingReply<QDBusVariant> reply = *done;
        // A watcher that cannot answer is trusted: the item is better registered than lost.
        if (!reply.isError() && m_watcherPresent) {
            setState(true, reply.value().variant().toBool());
        }
    });
}

void StatusNotifierWatch::hostRegistered() {
    setState(m_watcherPresent, true);
}

void StatusNotifierWatch::hostUnregistered() {
    // Another host may still be there: ask.
    if (m_watcherPresent) {
        readHostRegistered();
    }
}

void StatusNotifierWatch::setState(bool watcherPresent, bool hostRegistered) {
    const bool before = isAvailable();
    m_watcherPresent = watcherPresent;
    m_hostRegistered = hostRegistered;
    if (isAvailable() != before) {
        emit availableChanged(isAvailable());
    }
}

} // namespace tavril
