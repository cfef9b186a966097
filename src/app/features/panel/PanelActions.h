#pragma once

#include "models/TaskRef.h"

#include <functional>

namespace tavril {

// What the panel's views do to things outside the panel. Filled once by the status item's actions; the views
// only call the closures. An empty closure does nothing.
struct PanelActions {
    std::function<void()> close;
    std::function<void()> openReports;
    std::function<void()> openSettings;
    std::function<void(const TaskRef&)> openTask;
    std::function<void()> completeCurrent;
    std::function<void()> discardCurrent;
};

} // namespace tavril
