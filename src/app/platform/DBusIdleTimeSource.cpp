/*
 * Turns one blocking D-Bus call into an idle time in seconds, with the endpoint given at
 * construction supplying both the address to call and the factor that scales the answer.
 */
#include "platform/DBusIdleTimeSource.h"

#include <QDBusMessage>
#include <QMetaType>
#include <QVariant>

namespace tavril {

DBusIdleTimeSource::Endpoint DBusIdleTimeSource::mutterIdleMonitor() {
    return {QStringLiteral("org.gnome.Mutter.IdleMonitor"),
            QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
            QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"), 0.001};
}

DBusIdleTimeSource::Endpoint DBusIdleTimeSource::freedesktopScreenSaver() {
    return {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"), 0.001};
}

DBusIdleTimeSource::DBusIdleTimeSource(Endpoint endpoint, QDBusConnection bus,
                                       std::chrono::milliseconds timeout)
    : m_endpoint(std::move(endpoint))
    , m_bus(std::move(bus))
    , m_timeout(timeout) {}

std::optional<double> DBusIdleTimeSource::read() {
    if (!m_bus.isConnected()) {
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(m_endpoint.service, m_endpoint.path,
                                                       m_endpoint.interface, m_endpoint.method);
    // Asking how idle the user is must not launch a screensaver.
    call.setAutoStartService(false);
    // The calling thread waits here for at most m_timeout, 1000 ms unless the constructor was told
    // otherwise. A time-out or an error comes back as a message that is not a ReplyMessage.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, static_cast<int>(m_timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant value = reply.arguments().constFirst();
    // The type is checked first because converting, say, a text would give 0, which reads as a
    // user active this instant. With a factor of 0.001, an unsigned 90000 becomes 90.0 seconds.
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return static_cast<double>(value.toULongLong()) * m_endpoint.secondsPerUnit;
    case QMetaType::Int:
    case QMetaType::LongLong:
        // A negative count is no idle time, so it counts as unknown.
        if (value.toLongLong() >= 0) {
            return static_cast<double>(value.toLongLong()) * m_endpoint.secondsPerUnit;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace tavril
