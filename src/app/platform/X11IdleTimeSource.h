#pragma once

#include "platform/IdleTimeSource.h"

#include <QByteArray>

#include <memory>

struct _XDisplay;

namespace tavril {

// The idle time of an X server, from its screensaver extension (MIT-SCREEN-SAVER): the time since the last
// keyboard or mouse event the server handled, from any device. The connection is opened on the first read and
// kept: the reminders ask every few seconds all day, and opening one costs several round trips. A server that
// is not there yet only means "cannot tell", and the next read tries again.
class X11IdleTimeSource final : public IdleTimeSource {
public:
    // The display's name (":0"); empty means the one in DISPLAY.
    explicit X11IdleTimeSource(QByteArray display = {});
    ~X11IdleTimeSource() override;

    std::optional<double> read() override;

private:
    QByteArray m_display;
    std::unique_ptr<_XDisplay, int (*)(_XDisplay*)> m_connection;
    bool m_hasExtension = false;
};

} // namespace tavril
