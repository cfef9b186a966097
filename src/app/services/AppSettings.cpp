/*
 * Holds the user's preferences in memory and keeps them in step with UserDefaults. The constructor
 * loads each one under its key, replacing what cannot be used with a default, so getters answer
 * from members without touching the store. A setter updates the member, then the store, then emits
 * its signal, which is how a listener such as ClickUpSyncService learns of a new poll interval.
 * isWithinWorkHours combines four of the loaded values into one answer about a moment.
 */
#include "services/AppSettings.h"

#include "reminders/ReminderMessages.h"
#include "services/UserDefaults.h"

#include <QLocale>
#include <QTimeZone>

#include <limits>

namespace tavril {
namespace {

// The constructor and the setter of a preference share its key. Changing the text of one leaves
// the value already stored under the old key unread, so that preference falls back to its default.
const QString kReminderMinutes = QStringLiteral("reminderMinutes");
const QString kRemindWhenIdle = QStringLiteral("remindWhenIdle");
const QString kWorkHoursOnly = QStringLiteral("workHoursOnly");
const QString kWorkStartHour = QStringLiteral("workStartHour");
const QString kWorkEndHour = QStringLiteral("workEndHour");
const QString kWeekdaysOnly = QStringLiteral("weekdaysOnly");
const QString kBubbleAutoDismissSeconds = QStringLiteral("bubbleAutoDismissSeconds");
const QString kActiveMessages = QStringLiteral("activeMessages");
const QString kIdleMessages = QStringLiteral("idleMessages");
const QString kShowTaskInMenuBar = QStringLiteral("showTaskInMenuBar");
const QString kMenuBarMaxChars = QStringLiteral("menuBarMaxChars");
const QString kShowSecondsInMenuBar = QStringLiteral("showSecondsInMenuBar");
const QString kClientLevel = QStringLiteral("clientLevel");
const QString kPollSeconds = QStringLiteral("clickup.pollSeconds");
const QString kFollowTimers = QStringLiteral("clickup.followTimers");
const QString kPushTimers = QStringLiteral("clickup.pushTimers");
const QString kLastUsedListId = QStringLiteral("lastUsedListId");

// The longest wait a timer can hold, in milliseconds.
constexpr qint64 maxTimerMs = std::numeric_limits<int>::max();

} // namespace

// Members are assigned directly instead of through the setters, so loading emits no signal and
// does not store the defaults as if the user had chosen them.
AppSettings::AppSettings(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults) {
    // The ceiling is 2147483647 / 60000 = 35791 minutes: a stored 35791 is kept, while 35792 reads
    // as the default 30.
    m_reminderMinutes = readInteger(kReminderMinutes, Defaults::reminderMinutes, maxTimerMs / 60000);
    m_remindWhenIdle = readBoolean(kRemindWhenIdle, Defaults::remindWhenIdle);
    m_workHoursOnly = readBoolean(kWorkHoursOnly, Defaults::workHoursOnly);
    m_workStartHour = readInteger(kWorkStartHour, Defaults::workStartHour);
    m_workEndHour = readInteger(kWorkEndHour, Defaults::workEndHour);
    m_weekdaysOnly = readBoolean(kWeekdaysOnly, Defaults::weekdaysOnly);
    // In seconds the ceiling is 2147483647 / 1000 = 2147483.
    m_bubbleAutoDismissSeconds =
        readInteger(kBubbleAutoDismissSeconds, Defaults::bubbleAutoDismissSeconds, maxTimerMs / 1000);
    // value_or replaces only a missing list; an empty list returned by the store stays empty.
    m_activeMessages = m_defaults.stringList(kActiveMessages).value_or(ReminderMessages::defaultActive());
    m_idleMessages = m_defaults.stringList(kIdleMessages).value_or(ReminderMessages::defaultIdle());
    m_showTaskInMenuBar = readBoolean(kShowTaskInMenuBar, Defaults::showTaskInMenuBar);
    m_menuBarMaxChars = readInteger(kMenuBarMaxChars, Defaults::menuBarMaxChars);
    m_showSecondsInMenuBar = readBoolean(kShowSecondsInMenuBar, Defaults::showSecondsInMenuBar);
    // Two things can fail here, no stored text or a text that names no level, and both end at the
    // default level.
    const std::optional<QString> level = m_defaults.string(kClientLevel);
    m_clientLevel =
        level ? clientLevelFromRawValue(*level).value_or(Defaults::clientLevel) : Defaults::clientLevel;
    m_pollSeconds = readInteger(kPollSeconds, Defaults::pollSeconds, maxTimerMs / 1000);
    m_followClickUpTimers = readBoolean(kFollowTimers, Defaults::followClickUpTimers);
    m_pushTimersToClickUp = readBoolean(kPushTimers, Defaults::pushTimersToClickUp);
    // A value of another type is dropped from the file here, as assigning none
    // would.
    m_lastUsedListId = m_defaults.string(kLastUsedListId);
    if (!m_lastUsedListId) {
        m_defaults.remove(kLastUsedListId);
    }
}

// Unusable numbers are replaced by the fallback, not clamped: a stored 3000000000 for
// menuBarMaxChars gives 22, not the largest int. Callers can tighten only the upper limit, so zero
// and negative values pass through.
int AppSettings::readInteger(const QString& key, int fallback, qint64 maximum) const {
    const std::optional<qint64> stored = m_defaults.integer(key);
    // A number too large for the property, or an interval longer than a timer can wait, is as unusable as
    // a text.
    if (!stored || *stored < std::numeric_limits<int>::min() || *stored > std::numeric_limits<int>::max() ||
        *stored > maximum) {
        return fallback;
    }
    // The range check above must come first, as it is what keeps this narrowing from changing the
    // value.
    return static_cast<int>(*stored);
}

bool AppSettings::readBoolean(const QString& key, bool fallback) const {
    return m_defaults.boolean(key).value_or(fallback);
}

// The signal comes last in this and the other setters, so a slot that reads the getter already
// sees the new value. No setter compares with the old value, so a directly connected slot that
// assigns the same preference again would recurse.
void AppSettings::setReminderMinutes(int value) {
    m_reminderMinutes = value;
    m_defaults.setInteger(kReminderMinutes, value);
    emit reminderMinutesChanged();
}

void AppSettings::setRemindWhenIdle(bool value) {
    m_remindWhenIdle = value;
    m_defaults.setBoolean(kRemindWhenIdle, value);
    emit remindWhenIdleChanged();
}

void AppSettings::setWorkHoursOnly(bool value) {
    m_workHoursOnly = value;
    m_defaults.setBoolean(kWorkHoursOnly, value);
    emit workHoursOnlyChanged();
}

// Start and end are assigned separately. Moving from 8-12 to 14-20 by setting the start first
// leaves 14-12, a window with no hours, until the end follows.
void AppSettings::setWorkStartHour(int value) {
    m_workStartHour = value;
    m_defaults.setInteger(kWorkStartHour, value);
    emit workStartHourChanged();
}

void AppSettings::setWorkEndHour(int value) {
    m_workEndHour = value;
    m_defaults.setInteger(kWorkEndHour, value);
    emit workEndHourChanged();
}

void AppSettings::setWeekdaysOnly(bool value) {
    m_weekdaysOnly = value;
    m_defaults.setBoolean(kWeekdaysOnly, value);
    emit weekdaysOnlyChanged();
}

void AppSettings::setBubbleAutoDismissSeconds(int value) {
    m_bubbleAutoDismissSeconds = value;
    m_defaults.setInteger(kBubbleAutoDismissSeconds, value);
    emit bubbleAutoDismissSecondsChanged();
}

void AppSettings::setActiveMessages(const QStringList& value) {
    m_activeMessages = value;
    m_defaults.setStringList(kActiveMessages, value);
    emit activeMessagesChanged();
}

void AppSettings::setIdleMessages(const QStringList& value) {
    m_idleMessages = value;
    m_defaults.setStringList(kIdleMessages, value);
    emit idleMessagesChanged();
}

void AppSettings::setShowTaskInMenuBar(bool value) {
    m_showTaskInMenuBar = value;
    m_defaults.setBoolean(kShowTaskInMenuBar, value);
    emit showTaskInMenuBarChanged();
}

void AppSettings::setMenuBarMaxChars(int value) {
    m_menuBarMaxChars = value;
    m_defaults.setInteger(kMenuBarMaxChars, value);
    emit menuBarMaxCharsChanged();
}

void AppSettings::setShowSecondsInMenuBar(bool value) {
    m_showSecondsInMenuBar = value;
    m_defaults.setBoolean(kShowSecondsInMenuBar, value);
    emit showSecondsInMenuBarChanged();
}

// Stored as the text from rawValue, which clientLevelFromRawValue must recognise at the next load.
void AppSettings::setClientLevel(ClientLevel value) {
    m_clientLevel = value;
    m_defaults.setString(kClientLevel, rawValue(value));
    emit clientLevelChanged();
}

// ClickUpSyncService re-arms its poll timer on this signal, but only when the number differs from
// the one it last used.
void AppSettings::setPollSeconds(int value) {
    m_pollSeconds = value;
    m_defaults.setInteger(kPollSeconds, value);
    emit pollSecondsChanged();
}

void AppSettings::setFollowClickUpTimers(bool value) {
    m_followClickUpTimers = value;
    m_defaults.setBoolean(kFollowTimers, value);
    emit followClickUpTimersChanged();
}

// ClickUpSyncService reads this again before a delayed retry, so switching it off also drops
// retries still waiting.
void AppSettings::setPushTimersToClickUp(bool value) {
    m_pushTimersToClickUp = value;
    m_defaults.setBoolean(kPushTimers, value);
    emit pushTimersToClickUpChanged();
}

void AppSettings::setLastUsedListId(const std::optional<QString>& value) {
    m_lastUsedListId = value;
    if (value) {
        m_defaults.setString(kLastUsedListId, *value);
    } else {
        m_defaults.remove(kLastUsedListId);
    }
    emit lastUsedListIdChanged();
}

// The weekday setting counts only while work hours are on.
bool AppSettings::isWithinWorkHours(const QDateTime& when, const Calendar& calendar) const {
    if (!m_workHoursOnly) {
        return true;
    }
    // Both the day and the hour must come from the converted time: Friday 23:00 UTC is Saturday
    // 01:00 at UTC+2.
    const QDateTime local = when.toTimeZone(calendar.timeZone);
    if (m_weekdaysOnly) {
        const auto day = static_cast<Qt::DayOfWeek>(local.date().dayOfWeek());
        // The weekend is the locale's; without one, Saturday and Sunday.
        const bool workday = calendar.locale ? calendar.locale->weekdays().contains(day)
                                             : day != Qt::Saturday && day != Qt::Sunday;
        if (!workday) {
            return false;
        }
    }
    // Minutes are dropped, so with 8 and 20, 19:59 is hour 19 and inside, while 20:00 is outside.
    // An end of 24 takes in hour 23.
    const int hour = local.time().hour();
    return m_workStartHour <= hour && hour < m_workEndHour;
}

} // namespace tavril
