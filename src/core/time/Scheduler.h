#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tavril {

using Milliseconds = std::chrono::milliseconds;

// A scheduled action. Destroying the handle cancels it, so an owner that goes away takes its timers along.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Where repeating timers, single shots and "on the next turn of the event loop" come from. Services take a
// Scheduler so tests can drive time by hand instead of sleeping.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs the action every interval until the handle is cancelled or destroyed. The tolerance is how late a
    // firing may come (used to coalesce wake-ups); it never makes a firing early.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> repeat(Milliseconds interval, Milliseconds tolerance,
                                                              std::function<void()> action) = 0;
    // Runs the action once after the delay, unless the handle was cancelled or destroyed.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> after(Milliseconds delay,
                                                             std::function<void()> action) = 0;
    // Runs the action on the next turn of the event loop. Not cancellable: guard what it touches (QPointer).
    virtual void post(std::function<void()> action) = 0;
};

// The real scheduler, on the thread's Qt event loop.
class QtScheduler final : public Scheduler {
public:
    std::unique_ptr<TimerHandle> repeat(Milliseconds interval, Milliseconds tolerance,
                                        std::function<void()> action) override;
    std::unique_ptr<TimerHandle> after(Milliseconds delay, std::function<void()> action) override;
    void post(std::function<void()> action) override;

    // The milliseconds a QTimer is given: it holds an int, and a longer interval would wrap around into a
    // short or negative one. Capped instead, so a timer may come late (after some 24 days), never early.
    static int timerInterval(Milliseconds interval);
};

} // namespace tavril
