#pragma once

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

// The services every part of the panel reads and acts on. What the panel asks of the rest of the application
// goes out as the presenters' signals (see MainPanelPresenter). Everything referred to outlives the panel's
// presenters.
struct PanelContext {
    TimeTracker& tracker;
    PanelTaskSource& repo;
    AppSettings& settings;
    PanelState& model;
    HiddenTasksService& hidden;
    AccountStore& accounts;
    const Clock& clock;
    std::function<Calendar()> calendar = &Calendar::current;
};

} // namespace tavril
