#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <chrono>

namespace tavril {

// Where the current time comes from. Everything that reads the time takes a Clock, so tests can pin it.
class Clock {
public:
    virtual ~Clock() = default;
    // Always in UTC. The wall clock: it may step back or forward when the system's time is set (NTP, the
    // user, a dual-boot machine keeping local time in the hardware clock).
    virtual QDateTime now() const = 0;
    // Time since an arbitrary fixed point, moving only forward and at the pace of real time whatever is
    // done to the wall clock: what measures how long something has run. It does not count time the machine
    // spends suspended.
    virtual std::chrono::milliseconds monotonic() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::milliseconds monotonic() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

} // namespace tavril
