#pragma once

#include "models/TaskLocation.h"
#include "time/Calendar.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

namespace tavril {

class UserDefaults;

// The user's preferences. Each is read once from the user defaults at
// construction and written back the moment it is assigned, whoever assigns it;
// every assignment is signalled, also one that repeats the value. Nothing is
// clamped here: consumers apply their own bounds.
class AppSettings final : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        int reminderMinutes READ reminderMinutes WRITE setReminderMinutes NOTIFY reminderMinutesChanged)
    Q_PROPERTY(bool remindWhenIdle READ remindWhenIdle WRITE setRemindWhenIdle NOTIFY remindWhenIdleChanged)
    Q_PROPERTY(bool workHoursOnly READ workHoursOnly WRITE setWorkHoursOnly NOTIFY workHoursOnlyChanged)
    Q_PROPERTY(int workStartHour READ workStartHour WRITE setWorkStartHour NOTIFY workStartHourChanged)
    Q_PROPERTY(int workEndHour READ workEndHour WRITE setWorkEndHour NOTIFY workEndHourChanged)
    Q_PROPERTY(bool weekdaysOnly READ weekdaysOnly WRITE setWeekdaysOnly NOTIFY weekdaysOnlyChanged)
    Q_PROPERTY(int bubbleAutoDismissSeconds READ bubbleAutoDismissSeconds WRITE setBubbleAutoDismissSeconds
                   NOTIFY bubbleAutoDismissSecondsChanged)
    Q_PROPERTY(
        QStringList activeMessages READ activeMessages WRITE setActiveMessages NOTIFY activeMessagesChanged)
    Q_PROPERTY(QStringList idleMessages READ idleMessages WRITE setIdleMessages NOTIFY idleMessagesChanged)
    Q_PROPERTY(bool showTaskInMenuBar READ showTaskInMenuBar WRITE setShowTaskInMenuBar NOTIFY
                   showTaskInMenuBarChanged)
    Q_PROPERTY(
        int menuBarMaxChars READ menuBarMaxChars WRITE setMenuBarMaxChars NOTIFY menuBarMaxCharsChanged)
    Q_PROPERTY(bool showSecondsInMenuBar READ showSecondsInMenuBar WRITE setShowSecondsInMenuBar NOTIFY
                   showSecondsInMenuBarChanged)
    Q_PROPERTY(
        tavril::ClientLevel clientLevel READ clientLevel WRITE setClientLevel NOTIFY clientLevelChanged)
    Q_PROPERTY(int pollSeconds READ pollSeconds WRITE setPollSeconds NOTIFY pollSecondsChanged)
    Q_PROPERTY(bool followClickUpTimers READ followClickUpTimers WRITE setFollowClickUpTimers NOTIFY
                   followClickUpTimersChanged)
    Q_PROPERTY(bool pushTimersToClickUp READ pushTimersToClickUp WRITE setPushTimersToClickUp NOTIFY
                   pushTimersToClickUpChanged)

public:
    // What each preference is until the user sets it, and what a stored value
    // that cannot be used (another type, out of range) reads as. The reminder
    // texts' defaults are ReminderMessages'.
    struct Defaults {
        static constexpr int reminderMinutes = 30;
        static constexpr bool remindWhenIdle = true;
        static constexpr bool workHoursOnly = true;
        static constexpr int workStartHour = 8;
        static constexpr int workEndHour = 20;
        static constexpr bool weekdaysOnly = true;
        static constexpr int bubbleAutoDismissSeconds = 90;
        static constexpr bool showTaskInMenuBar = true;
        static constexpr int menuBarMaxChars = 22;
        static constexpr bool showSecondsInMenuBar = true;
        static constexpr ClientLevel clientLevel = ClientLevel::folder;
        static constexpr int pollSeconds = 20;
        static constexpr bool followClickUpTimers = true;
        static constexpr bool pushTimersToClickUp = true;
    };

    // Reads every preference; writes nothing. `defaults` must outlive the
    // settings.
    explicit AppSettings(UserDefaults& defaults, QObject* parent = nullptr);

    int reminderMinutes() const { return m_reminderMinutes; }
    bool remindWhenIdle() const { return m_remindWhenIdle; }
    bool workHoursOnly() const { return m_workHoursOnly; }
    int workStartHour() const { return m_workStartHour; }
    int workEndHour() const { return m_workEndHour; }
    bool weekdaysOnly() const { return m_weekdaysOnly; }
    int bubbleAutoDismissSeconds() const { return m_bubbleAutoDismissSeconds; }
    const QStringList& activeMessages() const { return m_activeMessages; }
    const QStringList& idleMessages() const { return m_idleMessages; }
    bool showTaskInMenuBar() const { return m_showTaskInMenuBar; }
    int menuBarMaxChars() const { return m_menuBarMaxChars; }
    bool showSecondsInMenuBar() const { return m_showSecondsInMenuBar; }
    ClientLevel clientLevel() const { return m_clientLevel; }
    int pollSeconds() const { return m_pollSeconds; }
    bool followClickUpTimers() const { return m_followClickUpTimers; }
    bool pushTimersToClickUp() const { return m_pushTimersToClickUp; }
    // The list chosen for the last task created with a list; none removes the
    // key.
    const std::optional<QString>& lastUsedListId() const { return m_lastUsedListId; }

    void setReminderMinutes(int value);
    void setRemindWhenIdle(bool value);
    void setWorkHoursOnly(bool value);
    void setWorkStartHour(int value);
    void setWorkEndHour(int value);
    void setWeekdaysOnly(bool value);
    void setBubbleAutoDismissSeconds(int value);
    void setActiveMessages(const QStringList& value);
    void setIdleMessages(const QStringList& value);
    void setShowTaskInMenuBar(bool value);
    void setMenuBarMaxChars(int value);
    void setShowSecondsInMenuBar(bool value);
    void setClientLevel(ClientLevel value);
    void setPollSeconds(int value);
    void setFollowClickUpTimers(bool value);
    void setPushTimersToClickUp(bool value);
    void setLastUsedListId(const std::optional<QString>& value);

    // Whether reminders may come at that moment: always when work hours are off;
    // otherwise not on the calendar's weekend days (when weekdays only) and only
    // from workStartHour up to, not including, workEndHour, by the calendar's
    // clock. A start at or after the end leaves no hour inside.
    bool isWithinWorkHours(const QDateTime& when, const Calendar& calendar) const;

signals:
    void reminderMinutesChanged();
    void remindWhenIdleChanged();
    void workHoursOnlyChanged();
    void workStartHourChanged();
    void workEndHourChanged();
    void weekdaysOnlyChanged();
    void bubbleAutoDismissSecondsChanged();
    void activeMessagesChanged();
    void idleMessagesChanged();
    void showTaskInMenuBarChanged();
    void menuBarMaxCharsChanged();
    void showSecondsInMenuBarChanged();
    void clientLevelChanged();
    void pollSecondsChanged();
    void followClickUpTimersChanged();
    void pushTimersToClickUpChanged();
    void lastUsedListIdChanged();

private:
    int readInteger(const QString& key, int fallback, qint64 maximum = std::numeric_limits<int>::max()) const;
    bool readBoolean(const QString& key, bool fallback) const;

    UserDefaults& m_defaults;
    int m_reminderMinutes = 30;
    bool m_remindWhenIdle = true;
    bool m_workHoursOnly = true;
    int m_workStartHour = 8;
    int m_workEndHour = 20;
    bool m_weekdaysOnly = true;
    int m_bubbleAutoDismissSeconds = 90;
    QStringList m_activeMessages;
    QStringList m_idleMessages;
    bool m_showTaskInMenuBar = true;
    int m_menuBarMaxChars = 22;
    bool m_showSecondsInMenuBar = true;
    ClientLevel m_clientLevel = ClientLevel::folder;
    int m_pollSeconds = 20;
    bool m_followClickUpTimers = true;
    bool m_pushTimersToClickUp = true;
    std::optional<QString> m_lastUsedListId;
};

} // namespace tavril
