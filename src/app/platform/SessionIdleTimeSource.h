#pragma once

#include "platform/IdleTimeSource.h"

#include <QDBusConnection>
#include <QProcessEnvironment>

#include <memory>
#include <vector>

namespace tavril {

// Asks a list of sources in order and goes by the first that can tell. Once one has answered it is asked
// first from then on, until it can no longer tell; then the list is tried again from the top. When none can
// tell, neither can this one (and secondsSinceLastInput() is 0).
class FirstWorkingIdleTimeSource final : public IdleTimeSource {
public:
    explicit FirstWorkingIdleTimeSource(std::vector<std::unique_ptr<IdleTimeSource>> sources);

    std::optional<double> read() override;

    // The index of the source that answered last; nothing before any answered or after all failed.
    std::optional<std::size_t> chosenIndex() const { return m_chosen; }

private:
    std::vector<std::unique_ptr<IdleTimeSource>> m_sources;
    std::optional<std::size_t> m_chosen;
};

// The desktop session's idle time: the X server's screensaver extension (not in a Wayland session, where
// XWayland sees only the input to X11 windows), then GNOME's idle monitor, then the freedesktop screensaver
// interface, on the given bus.
std::unique_ptr<IdleTimeSource>
makeSessionIdleTimeSource(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                          QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace tavril
