#pragma once

#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavril {

class AppSettings;

// The "Recordatorios" pane: how often to ask, whether to ask with nothing running, how long a bubble stays,
// the working hours and a reminder on demand. Every choice is written to the settings at once. A stored
// value that is none of a picker's choices leaves that picker without a choice (index -1); nothing is
// corrected.
class RemindersPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the settings window")
    Q_PROPERTY(QVariant texts READ textsValue CONSTANT)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QStringList minuteChoices READ minuteChoices CONSTANT)
    Q_PROPERTY(int minuteIndex READ minuteIndex NOTIFY changed)
    Q_PROPERTY(bool remindWhenIdle READ remindWhenIdle WRITE setRemindWhenIdle NOTIFY changed)
    Q_PROPERTY(QStringList secondChoices READ secondChoices CONSTANT)
    Q_PROPERTY(int secondIndex READ secondIndex NOTIFY changed)
    Q_PROPERTY(bool workHoursOnly READ workHoursOnly WRITE setWorkHoursOnly NOTIFY changed)
    Q_PROPERTY(QStringList startHourChoices READ startHourChoices CONSTANT)
    Q_PROPERTY(int startHourIndex READ startHourIndex NOTIFY changed)
    Q_PROPERTY(QStringList endHourChoices READ endHourChoices CONSTANT)
    Q_PROPERTY(int endHourIndex READ endHourIndex NOTIFY changed)
    Q_PROPERTY(bool weekdaysOnly READ weekdaysOnly WRITE setWeekdaysOnly NOTIFY changed)

public:
    static constexpr int minuteValues[] = {0, 1, 2, 5, 10, 15, 20, 30, 45, 60, 90, 120};
    static constexpr int secondValues[] = {0, 30, 60, 90, 180, 300};
    static constexpr int firstStartHour = 0;
    static constexpr int firstEndHour = 1;
    static constexpr int hourChoiceCount = 24;

    // "1 minuto", "45 minutos", "1 hora", "1,5 horas": the same in every locale.
    static QString minuteLabel(int minutes);
    // "30 segundos", "1 minuto", "1,5 minutos" (the locale's decimal separator).
    static QString secondLabel(int seconds, const QLocale& locale);
    // "08:00", "24:00".
    static QString hourLabel(int hour);

    // `settings` must outlive the presenter; `locale` writes the bubble choices' fractions.
    RemindersPresenter(AppSettings& settings, const QLocale& locale = QLocale(), QObject* parent = nullptr);

    QVariantMap texts() const;
    QVariant textsValue() const { return texts(); }
    QString footer() const;

    QStringList minuteChoices() const;
    int minuteIndex() const;
    Q_INVOKABLE void chooseMinutes(int index);
    bool remindWhenIdle() const;
    void setRemindWhenIdle(bool on);
    QStringList secondChoices() const;
    int secondIndex() const;
    Q_INVOKABLE void chooseSeconds(int index);

    bool workHoursOnly() const;
    void setWorkHoursOnly(bool on);
    QStringList startHourChoices() const;
    int startHourIndex() const;
    Q_INVOKABLE void chooseStartHour(int index);
    QStringList endHourChoices() const;
    int endHourIndex() const;
    Q_INVOKABLE void chooseEndHour(int index);
    bool weekdaysOnly() const;
    void setWeekdaysOnly(bool on);

    Q_INVOKABLE void testReminder();

signals:
    void changed();
    // The test button: a reminder is to come now, whatever the interval. Nobody connected, nothing happens.
    void testReminderRequested();

private:
    AppSettings& m_settings;
    QLocale m_locale;
};

} // namespace tavril
