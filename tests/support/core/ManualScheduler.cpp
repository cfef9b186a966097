/*
 * Timers are shared entries: repeat() and after() store one in the scheduler and give the caller a
 * handle to the same entry, so cancelling only clears a flag. advance() drops cleared entries,
 * fires the due ones one at a time and moves the manual clock to each on the way. Posted actions
 * wait in a separate queue, emptied before the first firing and again after each one.
 */
#include "ManualScheduler.h"

#include <algorithm>

namespace tavril::testing {

struct ManualScheduler::Entry {
    // On the clock's monotonic time, as real timers run: a step of the wall clock moves no timer.
    Milliseconds due{0};
    Milliseconds interval{0};
    bool repeating = false;
    bool active = true;
    // Breaks ties: of two entries due at the same moment, the one armed first fires first.
    std::uint64_t sequence = 0;
    std::function<void()> action;
};

namespace {

class ManualHandle final : public TimerHandle {
public:
    explicit ManualHandle(std::shared_ptr<ManualScheduler::Entry> entry)
        : m_entry(std::move(entry)) {}
    // Dropping the handle cancels the timer, so the caller must keep it for as long as the timer
    // should fire.
    ~ManualHandle() override { cancel(); }
    void cancel() override { m_entry->active = false; }
    bool isActive() const override { return m_entry->active; }

private:
    std::shared_ptr<ManualScheduler::Entry> m_entry;
};

} // namespace

ManualScheduler::~ManualScheduler() = default;

std::unique_ptr<TimerHandle> ManualScheduler::repeat(Milliseconds interval, Milliseconds,
                                                     std::function<void()> action) {
    auto entry = std::make_shared<Entry>();
    entry->due = m_clock.monotonic() + interval;
    entry->interval = interval;
    entry->repeating = true;
    entry->sequence = m_nextSequence++;
    entry->action = std::move(action);
    m_entries.push_back(entry);
    return std::make_unique<ManualHandle>(entry);
}

std::unique_ptr<TimerHandle> ManualScheduler::after(Milliseconds delay, std::function<void()> action) {
    auto entry = std::make_shared<Entry>();
    entry->due = m_clock.monotonic() + delay;
    entry->sequence = m_nextSequence++;
    entry->action = std::move(action);
    m_entries.push_back(entry);
    return std::make_unique<ManualHandle>(entry);
}

void ManualScheduler::post(std::function<void()> action) {
    m_posted.push_back(std::move(action));
}

void ManualScheduler::runPosted() {
    while (!m_posted.empty()) {
        // Off the queue before it runs, since the action may post more; the loop runs those too.
        auto action = std::move(m_posted.front());
        m_posted.pop_front();
        action();
    }
}

void ManualScheduler::advance(Milliseconds by) {
    runPosted();
    const Milliseconds target = m_clock.monotonic() + by;
    for (;;) {
        // Looked up afresh each round, because an action may have armed or cancelled timers.
        std::erase_if(m_entries, [](const auto& e) { return !e->active; });
        std::shared_ptr<Entry> next;
        for (const auto& e : m_entries) {
            if (e->due <= target &&
                (!next || e->due < next->due || (e->due == next->due && e->sequence < next->sequence))) {
                next = e;
            }
        }
        if (!next) {
            break;
        }
        if (next->due > m_clock.monotonic()) {
            m_clock.advance(next->due - m_clock.monotonic());
        }
        if (next->repeating) {
            // Counted from the last due time: with 400 ms armed at 0, advance(1000) fires at 400
            // and 800 and leaves 1200 due. The 1 ms minimum lets the loop end for a zero interval.
            next->due += std::max(next->interval, Milliseconds(1));
        } else {
            next->active = false;
        }
        auto action = next->action; // the action may cancel its own handle
        action();
        runPosted();
    }
    // A negative amount moves only the wall clock back; the monotonic time stays.
    m_clock.advance(by.count() < 0 ? by : target - m_clock.monotonic());
}

int ManualScheduler::activeTimers() const {
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->active; }));
}

std::vector<Milliseconds> ManualScheduler::repeatingIntervals() const {
    std::vector<Milliseconds> out;
    for (const auto& e : m_entries) {
        if (e->active && e->repeating) {
            out.push_back(e->interval);
        }
    }
    return out;
}

} // namespace tavril::testing
