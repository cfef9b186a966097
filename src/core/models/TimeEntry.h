#pragma once

#include "models/TaskRef.h"
#include "time/DateInterval.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tavril {

// How an entry came about. The application itself starts entries from the menu bar and from ClickUp and adds
// them by hand; "reminder" and "hotkey" are valid in stored data.
enum class EntryOrigin { menuBar, clickup, reminder, hotkey, manual };

// The stored text of each origin.
inline constexpr std::array<std::pair<std::string_view, EntryOrigin>, 5> entryOriginNames{{
    {"menuBar", EntryOrigin::menuBar},
    {"clickup", EntryOrigin::clickup},
    {"reminder", EntryOrigin::reminder},
    {"hotkey", EntryOrigin::hotkey},
    {"manual", EntryOrigin::manual},
}};

// "menuBar", "clickup", "reminder", "hotkey", "manual".
QString rawValue(EntryOrigin origin);
// Exactly the five stored texts, case-sensitive; none for anything else.
std::optional<EntryOrigin> entryOriginFromRawValue(QStringView text);

// One span of work on one task; no end while it runs. A plain value identified by `id`; two versions of one
// entry are unequal, and an absent startEdited differs from false.
struct TimeEntry {
    QUuid id{};
    // A copy of the task as it was, kept inside the entry.
    TaskRef task{};
    QDateTime start{};
    OptionalDateTime end{};
    EntryOrigin origin = EntryOrigin::menuBar;
    // Set once a start adjustment moved the running entry's start. (Beside `origin`, it fills that field's
    // padding.)
    std::optional<bool> startEdited{};
    // The matching ClickUp time entry.
    OptionalText remoteId{};
    OptionalText note{};
    // The last moment the user confirmed still working on it.
    OptionalDateTime lastConfirmedAt{};

    bool isRunning() const { return !end.has_value(); }
    // Seconds from start to end (to now while running); never negative.
    double duration(const QDateTime& now) const;
    // Seconds of the entry inside the interval (a running entry counting up to now); never negative.
    double seconds(const DateInterval& interval, const QDateTime& now) const;

    bool operator==(const TimeEntry&) const = default;
};

} // namespace tavril

// Every member moves as its bytes (Qt's implicitly shared values, QUuid, optionals of them): a list of tens
// of thousands of entries grows by reallocating its block instead of moving each entry.
Q_DECLARE_TYPEINFO(tavril::TimeEntry, Q_RELOCATABLE_TYPE);
