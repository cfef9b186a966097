#pragma once

#include <functional>

namespace tavril {

// The six answers of a reminder bubble. Whoever shows the reminder fills them; the view only calls them.
struct BubbleActions {
    // Still on the running task.
    std::function<void()> confirm;
    // Another task (active reminder) or pick one (idle reminder).
    std::function<void()> switchTask;
    // Stop the running entry now.
    std::function<void()> stop;
    // The task is finished: stop and mark it completed.
    std::function<void()> complete;
    // Stopped working at the last confirmation: stop the entry there, without the time since.
    std::function<void()> stopAtLastConfirmation;
    // Not now.
    std::function<void()> dismiss;
};

} // namespace tavril
