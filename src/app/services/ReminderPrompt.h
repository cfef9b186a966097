#pragma once

#include <QString>

#include <optional>

namespace tavril {

// What a reminder bubble shows: whether a timer runs, the question to ask and, for a running timer, its
// task and how long it has run.
struct ReminderPrompt {
    enum class Kind { active, idle };

    Kind kind = Kind::idle;
    // Already holds the task's name where the text has its placeholder.
    QString message{};
    // The running task's name; none while nothing runs.
    std::optional<QString> taskName{};
    // Seconds the running entry had run when the prompt was built; 0 while nothing runs.
    double elapsed = 0;
    // Seconds since the running entry was last confirmed; 0 while nothing runs.
    double sinceConfirmation = 0;

    bool operator==(const ReminderPrompt&) const = default;
};

} // namespace tavril
