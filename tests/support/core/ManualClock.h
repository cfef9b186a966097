#pragma once

#include "time/Clock.h"

#include <chrono>

namespace tavril::testing {

// A clock that only moves when the test moves it. Time that passes (advance, or set to a later time, as the
// manual scheduler does) moves the wall clock and the monotonic clock together; a step of the wall clock
// (step, or set to an earlier time) leaves the monotonic clock where it is, as setting the system's time
// does.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()))
        : m_now(start.toUTC()) {}
    QDateTime now() const override { return m_now; }
    std::chrono::milliseconds monotonic() const override { return m_monotonic; }
    void set(const QDateTime& when) {
        const QDateTime to = when.toUTC();
        if (to > m_now) {
            m_monotonic += std::chrono::milliseconds(m_now.msecsTo(to));
        }
        m_now = to;
    }
    void advance(std::chrono::milliseconds by) {
        m_now = m_now.addMSecs(by.count());
        if (by.count() > 0) {
            m_monotonic += by;
        }
    }
    // The wall clock is set, back or forward, while no time passes.
    void step(std::chrono::milliseconds by) { m_now = m_now.addMSecs(by.count()); }

private:
    QDateTime m_now;
    std::chrono::milliseconds m_monotonic{0};
};

} // namespace tavril::testing
