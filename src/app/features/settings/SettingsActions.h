#pragma once

#include <functional>

namespace tavril {

// What the settings panes ask of the application but cannot do themselves. Both default to doing nothing,
// so a pane built outside the settings window (a test, a preview) can press its buttons harmlessly.
struct SettingsActions {
    // Show a reminder bubble now, as a test.
    std::function<void()> testReminder = [] {};
    // The environments, or one environment's token, workspace or spaces, changed.
    std::function<void()> connectionChanged = [] {};

    // Calls that survive an empty closure written over a default one.
    void callTestReminder() const {
        if (testReminder) {
            testReminder();
        }
    }
    void callConnectionChanged() const {
        if (connectionChanged) {
            connectionChanged();
        }
    }
};

} // namespace tavril
