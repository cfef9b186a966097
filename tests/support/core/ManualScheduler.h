#pragma once

#include "ManualClock.h"
#include "time/Scheduler.h"

#include <deque>
#include <memory>
#include <vector>

namespace tavril::testing {

// A scheduler driven by hand. advance() moves the manual clock forward, stopping at every due firing in time
// order so each action sees the clock at its own due time. Timers count the clock's monotonic time, as
// real ones do: they go on firing at their pace when the wall clock is set back or forward. Posted actions
// run on runPosted() and before every advance.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock)
        : m_clock(clock) {}
    ~ManualScheduler() override;

    std::unique_ptr<TimerHandle> repeat(Milliseconds interval, Milliseconds tolerance,
                                        std::function<void()> action) override;
    std::unique_ptr<TimerHandle> after(Milliseconds delay, std::function<void()> action) override;
    void post(std::function<void()> action) override;

    // Moves time forward by the given amount, firing every timer that falls due on the way.
    void advance(Milliseconds by);
    // Runs everything posted, including what the posted actions post themselves.
    void runPosted();

    // How many timers are armed (repeating or pending single shots), and how many posted actions wait.
    int activeTimers() const;
    int postedCount() const { return static_cast<int>(m_posted.size()); }
    // The interval of the armed repeating timers, in arming order (to check what a service armed).
    std::vector<Milliseconds> repeatingIntervals() const;

    struct Entry;

private:
    ManualClock& m_clock;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::deque<std::function<void()>> m_posted;
    std::uint64_t m_nextSequence = 0;
};

} // namespace tavril::testing
