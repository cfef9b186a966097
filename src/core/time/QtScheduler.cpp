/*
 * Runs actions on Qt's event loop. Repeating and one-shot requests both become a handle that owns
 * a started QTimer, so an action fires only while the caller keeps its handle. Posted actions get
 * no handle and go straight to the application object's loop.
 */
#include "time/Scheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace tavril {
namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(Milliseconds interval, Milliseconds tolerance, bool singleShot,
                  std::function<void()> action)
        : m_action(std::move(action)) {
        m_timer.setSingleShot(singleShot);
        m_timer.setInterval(QtScheduler::timerInterval(interval));
        // A coarse timer may fire up to 5% late; only allow that where the caller tolerates lateness.
        const bool coarseFits = tolerance.count() > 0 && tolerance * 20 >= interval;
        // A tolerance of 50 ms gives 50 * 20 = 1000, so intervals up to 1000 ms run coarse and
        // 1001 ms runs precise.
        m_timer.setTimerType(coarseFits ? Qt::CoarseTimer : Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The action may destroy this handle; copy what we need first.
            auto action = m_action;
            // Touch no member after this call: the handle may be gone.
            action();
        });
        m_timer.start();
    }
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_action;
};

} // namespace

int QtScheduler::timerInterval(Milliseconds interval) {
    // A negative interval becomes 0, due at once.
    return static_cast<int>(
        std::clamp<Milliseconds::rep>(interval.count(), 0, std::numeric_limits<int>::max()));
}

std::unique_ptr<TimerHandle> QtScheduler::repeat(Milliseconds interval, Milliseconds tolerance,
                                                 std::function<void()> action) {
    return std::make_unique<QtTimerHandle>(interval, tolerance, false, std::move(action));
}

std::unique_ptr<TimerHandle> QtScheduler::after(Milliseconds delay, std::function<void()> action) {
    return std::make_unique<QtTimerHandle>(delay, Milliseconds(0), true, std::move(action));
}

void QtScheduler::post(std::function<void()> action) {
    // With the application as context, the action runs in its thread and is dropped if it is
    // destroyed first.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

} // namespace tavril
