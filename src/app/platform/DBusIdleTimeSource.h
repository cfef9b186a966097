#pragma once

#include "platform/IdleTimeSource.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>

namespace tavril {

// The idle time a desktop service tells over D-Bus: one method without arguments that answers an unsigned
// count of some unit. Never starts the service: an absent service, an error answer or no answer within the
// time-out all mean "cannot tell".
class DBusIdleTimeSource final : public IdleTimeSource {
public:
    struct Endpoint {
        QString service;
        QString path;
        QString interface;
        QString method;
        // How many seconds one unit of the answer is.
        double secondsPerUnit = 1.0;
    };

    // GNOME Shell's (Mutter's) idle monitor: GetIdletime, in milliseconds. Knows Wayland sessions too.
    static Endpoint mutterIdleMonitor();
    // The freedesktop screensaver interface: GetSessionIdleTime. Its documentation says seconds, but KDE,
    // the desktop that answers it, sends milliseconds; reading it as milliseconds errs, at worst, toward
    // "the user is here" instead of suppressing every reminder.
    static Endpoint freedesktopScreenSaver();

    explicit DBusIdleTimeSource(Endpoint endpoint, QDBusConnection bus = QDBusConnection::sessionBus(),
                                std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

    std::optional<double> read() override;

private:
    Endpoint m_endpoint;
    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
};

} // namespace tavril
