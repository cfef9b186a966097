#pragma once

#include "models/TimeEntry.h"

#include <QList>

#include <optional>
#include <variant>

namespace tavril {

// Where a tracker change came from: this machine (panel, menus, bubble, editors) or a timer taken over from
// ClickUp. The push to ClickUp ignores remote changes, so they are not echoed back.
enum class ChangeCause { local, remote };

// What the tracker announces. Listeners get it synchronously, inside the operation that sends it, and see
// the tracker's state (store, current entry, revision) already changed.
struct TrackerEvent {
    // A new entry runs. `previous` is the entry closed to make room for it (end set), also when it was
    // deleted for being too short; none when nothing ran.
    struct Started {
        TimeEntry entry;
        std::optional<TimeEntry> previous;
        ChangeCause cause = ChangeCause::local;
    };
    // The running entry was closed (end set). It may have been deleted for being too short.
    struct Stopped {
        TimeEntry entry;
        ChangeCause cause = ChangeCause::local;
    };
    // The running entry was thrown away; it is given as it was, without end.
    struct Discarded {
        TimeEntry entry;
        ChangeCause cause = ChangeCause::local;
    };
    // The user moved the running entry's start: `trimmed` are the earlier entries cut to end at the new
    // start, `removed` those deleted because they lay wholly after it.
    struct StartAdjusted {
        TimeEntry entry;
        QList<TimeEntry> trimmed;
        QList<TimeEntry> removed;
    };

    std::variant<Started, Stopped, Discarded, StartAdjusted> value;

    const Started* started() const { return std::get_if<Started>(&value); }
    const Stopped* stopped() const { return std::get_if<Stopped>(&value); }
    const Discarded* discarded() const { return std::get_if<Discarded>(&value); }
    const StartAdjusted* startAdjusted() const { return std::get_if<StartAdjusted>(&value); }
};

} // namespace tavril
