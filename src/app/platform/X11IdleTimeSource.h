#pragma once

#include "platform/IdleTimeSource.h"

#include <QByteArray>

namespace tavril {

// The idle time of an X server, from its screensaver extension (MIT-SCREEN-SAVER): the time since the last
// keyboard or mouse event the server handled, from any device. Each read opens its own short connection, so a
// server that went away or never was there only means "cannot tell".
class X11IdleTimeSource final : public IdleTimeSource {
public:
    // The display's name (":0"); empty means the one in DISPLAY.
    explicit X11IdleTimeSource(QByteArray display = {})
        : m_display(std::move(display)) {}

    std::optional<double> read() override;

private:
    QByteArray m_display;
};

} // namespace tavril
