/*
 * Measures the session's idle time through several sources, staying with the one that answered
 * last. makeSessionIdleTimeSource sets the order of preference; read remembers the chosen index
 * between calls and searches again when that source gives nothing.
 */
#include "platform/SessionIdleTimeSource.h"

#include "platform/DBusIdleTimeSource.h"
#include "platform/X11IdleTimeSource.h"
#include "platform/X11Session.h"

namespace tavril {

FirstWorkingIdleTimeSource::FirstWorkingIdleTimeSource(std::vector<std::unique_ptr<IdleTimeSource>> sources)
    : m_sources(std::move(sources)) {}

std::optional<double> FirstWorkingIdleTimeSource::read() {
    if (m_chosen) {
        if (const auto seconds = m_sources[*m_chosen]->read()) {
            return seconds;
        }
    }
    const std::optional<std::size_t> failed = m_chosen;
    m_chosen.reset();
    for (std::size_t index = 0; index < m_sources.size(); ++index) {
        // Already asked in this call. With sources 0, 1 and 2 and 1 failing, 0 and then 2 are
        // tried; an empty optional equals no index, so nothing is skipped.
        if (index == failed) {
            continue;
        }
        if (const auto seconds = m_sources[index]->read()) {
            m_chosen = index;
            return seconds;
        }
    }
    return std::nullopt;
}

std::unique_ptr<IdleTimeSource> makeSessionIdleTimeSource(const QProcessEnvironment& environment,
                                                          QDBusConnection bus) {
    std::vector<std::unique_ptr<IdleTimeSource>> sources;
    const QByteArray display = environment.value(QStringLiteral("DISPLAY")).toLocal8Bit();
    // Under Wayland, Xwayland does not see input that goes to native Wayland windows.
    if (!display.isEmpty() && !isWaylandSession(environment)) {
        sources.push_back(std::make_unique<X11IdleTimeSource>(display));
    }
    sources.push_back(std::make_unique<DBusIdleTimeSource>(DBusIdleTimeSource::mutterIdleMonitor(), bus));
    sources.push_back(
        std::make_unique<DBusIdleTimeSource>(DBusIdleTimeSource::freedesktopScreenSaver(), bus));
    return std::make_unique<FirstWorkingIdleTimeSource>(std::move(sources));
}

} // namespace tavril
