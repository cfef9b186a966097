#include "features/statusitem/StatusItemTitleSource.h"

#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"

namespace tavril {

ServicesTitleSource::ServicesTitleSource(const TimeTracker& tracker, const AppSettings& settings,
                                         const AccountStore& accounts, QObject* parent)
    : StatusTitleSource(parent)
    , m_tracker(tracker)
    , m_settings(settings)
    , m_accounts(accounts) {
    // Every assignment counts, also one that repeats the value: the presenter decides what to redraw.
    for (const auto signal : {&TimeTracker::currentChanged, &TimeTracker::nowChanged}) {
        connect(&tracker, signal, this, &StatusTitleSource::titleInputsChanged);
    }
    for (const auto signal : {&AppSettings::showTaskInMenuBarChanged, &AppSettings::menuBarMaxCharsChanged,
                              &AppSettings::showSecondsInMenuBarChanged}) {
        connect(&settings, signal, this, &StatusTitleSource::titleInputsChanged);
    }
    for (const auto signal : {&AccountStore::accountsChanged, &AccountStore::activeIdChanged}) {
        connect(&accounts, signal, this, &StatusTitleSource::environmentsChanged);
    }
}

StatusTitleInputs ServicesTitleSource::titleInputs() const {
    StatusTitleInputs inputs;
    inputs.running = m_tracker.current();
    // The time the running entry has reached: after the wall clock was set back, it still counts on.
    inputs.now = m_tracker.runningNow();
    inputs.showTaskInMenuBar = m_settings.showTaskInMenuBar();
    inputs.menuBarMaxChars = m_settings.menuBarMaxChars();
    inputs.showSecondsInMenuBar = m_settings.showSecondsInMenuBar();
    inputs.accounts = m_accounts.accounts();
    inputs.activeId = m_accounts.activeId();
    inputs.unsavedChanges = unsavedChanges();
    return inputs;
}

} // namespace tavril
