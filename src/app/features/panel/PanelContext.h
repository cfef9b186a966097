#pragma once

#include "features/panel/PanelActions.h"
#include "time/Calendar.h"
#include "time/Clock.h"

#include <functional>

namespace tavril {

class AccountStore;
class AppSettings;
class HiddenTasksService;
class PanelTaskSource;
class PanelState;
class TimeTracker;

// The services every part of the panel reads and acts on, and its actions. Everything referred to outlives
// the panel's presenters.
struct PanelContext {
    TimeTracker& tracker;
    PanelTaskSource& repo;
    AppSettings& settings;
    PanelState& model;
    HiddenTasksService& hidden;
    AccountStore& accounts;
    const Clock& clock;
    std::function<Calendar()> calendar = &Calendar::current;
    PanelActions actions = {};
};

} // namespace tavril
