#pragma once

#include <QString>
#include <QStringList>

namespace tavril::ReminderMessages {

// The mark in a reminder text where the task's name goes.
inline constexpr QStringView taskPlaceholder = u"{tarea}";

// The built-in texts, also the defaults of the two message lists in the settings. Functions rather than
// global lists so that other static data (settings defaults) can read them safely during start-up.
const QStringList& defaultActive(); // while a timer runs; each holds the placeholder
const QStringList& defaultIdle();   // while nothing runs; none holds it

} // namespace tavril::ReminderMessages
