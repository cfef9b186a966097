/*
 * Turns the reminder settings into what the pane shows and turns its choices back into settings.
 * No setting is cached here: getters read AppSettings when asked, setters write straight to it,
 * and its change signals come back as the single `changed`, on which QML reads the values again.
 * Pickers work with row numbers, which index the fixed value tables or count up from a first hour.
 * The test button takes another path: it only emits a signal for somebody else to act on.
 */
#include "features/settings/RemindersPresenter.h"

#include "services/AppSettings.h"

#include <algorithm>
#include <iterator>

namespace tavril {
namespace {

// N is deduced from the array, so a table can grow without a size being passed along. The match is
// exact, with no nearest value: in minuteValues 45 gives 8, while 25 gives -1.
template <std::size_t N>
int indexOf(const int (&values)[N], int value) {
    const auto found = std::find(std::begin(values), std::end(values), value);
    return found == std::end(values) ? -1 : static_cast<int>(found - std::begin(values));
}

// The array is taken only for its length; its contents are not looked at. An index of -1, which a
// picker without a choice has, is refused here before it can reach the table.
template <std::size_t N>
bool inRange(const int (&)[N], int index) {
    return index >= 0 && index < static_cast<int>(N);
}

// A hour picker's index, or -1 for an hour outside its choices.
int hourIndex(int hour, int first) {
    // With first = 1, hour 24 gives index 23, the last one, and hour 0 gives -1.
    const int index = hour - first;
    return index >= 0 && index < RemindersPresenter::hourChoiceCount ? index : -1;
}

// Row i stands for hour first + i, the same sum the choose methods use to turn a row back into an
// hour.
QStringList hourChoices(int first) {
    QStringList list;
    for (int i = 0; i < RemindersPresenter::hourChoiceCount; ++i) {
        list.append(RemindersPresenter::hourLabel(first + i));
    }
    return list;
}

} // namespace

// Zero has no wording of its own here; minuteChoices replaces it before calling. %g drops trailing
// zeros, so 120 gives "2 horas" and 90 gives "1,5 horas".
QString RemindersPresenter::minuteLabel(int minutes) {
    if (minutes == 1) {
        return QStringLiteral("1 minuto");
    }
    if (minutes < 60) {
        return QString::number(minutes) + QStringLiteral(" minutos");
    }
    if (minutes == 60) {
        return QStringLiteral("1 hora");
    }
    // Always a decimal comma, whatever the user's locale.
    return QString::asprintf("%g horas", minutes / 60.0).replace(u'.', u',');
}

QString RemindersPresenter::secondLabel(int seconds, const QLocale& locale) {
    if (seconds <= 59) {
        return QString::number(seconds) + QStringLiteral(" segundos");
    }
    if (seconds == 60) {
        return QStringLiteral("1 minuto");
    }
    // Work on a copy, as setNumberOptions changes the locale it is called on. Without group
    // separators a large value stays one run of digits. With six significant digits 'g' writes 180
    // seconds as "3" and 90 as 1.5 with the locale's own separator.
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(seconds / 60.0, 'g', 6) + QStringLiteral(" minutos");
}

QString RemindersPresenter::hourLabel(int hour) {
    return QString::asprintf("%02d:00", hour);
}

RemindersPresenter::RemindersPresenter(AppSettings& settings, const QLocale& locale, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_locale(locale) {
    // All seven signals end in the one `changed`, so a change to one setting makes QML read every
    // property notified by it again. A setting newly shown in this pane needs its signal in this
    // list, or the view keeps the old value.
    for (const auto signal : {&AppSettings::reminderMinutesChanged, &AppSettings::remindWhenIdleChanged,
                              &AppSettings::bubbleAutoDismissSecondsChanged,
                              &AppSettings::workHoursOnlyChanged, &AppSettings::workStartHourChanged,
                              &AppSettings::workEndHourChanged, &AppSettings::weekdaysOnlyChanged}) {
        connect(&m_settings, signal, this, &RemindersPresenter::changed);
    }
}

QVariantMap RemindersPresenter::texts() const {
    return {
        {QStringLiteral("interval"), QStringLiteral("Preguntar cada")},
        {QStringLiteral("idle"), QStringLiteral("Recordar también si no hay contador activo")},
        {QStringLiteral("bubble"), QStringLiteral("Ocultar el bocadillo tras")},
        {QStringLiteral("hoursHeader"), QStringLiteral("Horario")},
        {QStringLiteral("workHours"), QStringLiteral("Solo en horario laboral")},
        {QStringLiteral("from"), QStringLiteral("Desde")},
        {QStringLiteral("to"), QStringLiteral("Hasta")},
        {QStringLiteral("weekdays"), QStringLiteral("Solo de lunes a viernes")},
        {QStringLiteral("test"), QStringLiteral("Mostrar un recordatorio ahora")},
    };
}

QString RemindersPresenter::footer() const {
    // Zero is the value listed as "Nunca": the bubble does not hide by itself, so the text must
    // not promise that it goes away.
    if (m_settings.bubbleAutoDismissSeconds() == 0) {
        return QStringLiteral("El bocadillo se queda abierto hasta que respondas. Mientras esté abierto no "
                              "saldrá ningún otro.");
    }
    return QStringLiteral("El recordatorio sale como un bocadillo desde el icono de la barra. Si no estás "
                          "delante del ordenador, espera a que vuelvas. Nunca se acumulan: si hay uno "
                          "abierto, no sale otro.");
}

QStringList RemindersPresenter::minuteChoices() const {
    QStringList list;
    // Rows follow the order of minuteValues, which is what lets chooseMinutes use the row as an
    // index into the same table.
    for (const int minutes : minuteValues) {
        list.append(minutes == 0 ? QStringLiteral("Nunca") : minuteLabel(minutes));
    }
    return list;
}

int RemindersPresenter::minuteIndex() const {
    return indexOf(minuteValues, m_settings.reminderMinutes());
}

void RemindersPresenter::chooseMinutes(int index) {
    // An index outside the table is dropped and the stored interval stays.
    if (inRange(minuteValues, index)) {
        m_settings.setReminderMinutes(minuteValues[index]);
    }
}

bool RemindersPresenter::remindWhenIdle() const {
    return m_settings.remindWhenIdle();
}

void RemindersPresenter::setRemindWhenIdle(bool on) {
    m_settings.setRemindWhenIdle(on);
}

QStringList RemindersPresenter::secondChoices() const {
    QStringList list;
    for (const int seconds : secondValues) {
        list.append(seconds == 0 ? QStringLiteral("Nunca") : secondLabel(seconds, m_locale));
    }
    return list;
}

int RemindersPresenter::secondIndex() const {
    // 90 seconds gives row 3; a stored 45 gives -1, as secondValues does not hold it.
    return indexOf(secondValues, m_settings.bubbleAutoDismissSeconds());
}

void RemindersPresenter::chooseSeconds(int index) {
    if (inRange(secondValues, index)) {
        m_settings.setBubbleAutoDismissSeconds(secondValues[index]);
    }
}

bool RemindersPresenter::workHoursOnly() const {
    return m_settings.workHoursOnly();
}

void RemindersPresenter::setWorkHoursOnly(bool on) {
    m_settings.setWorkHoursOnly(on);
}

QStringList RemindersPresenter::startHourChoices() const {
    return hourChoices(firstStartHour);
}

int RemindersPresenter::startHourIndex() const {
    return hourIndex(m_settings.workStartHour(), firstStartHour);
}

void RemindersPresenter::chooseStartHour(int index) {
    // Start rows 0 to 23 stand for hours 0 to 23. The start is not compared with the end hour
    // here.
    if (index >= 0 && index < hourChoiceCount) {
        m_settings.setWorkStartHour(firstStartHour + index);
    }
}

QStringList RemindersPresenter::endHourChoices() const {
    return hourChoices(firstEndHour);
}

int RemindersPresenter::endHourIndex() const {
    return hourIndex(m_settings.workEndHour(), firstEndHour);
}

void RemindersPresenter::chooseEndHour(int index) {
    if (index >= 0 && index < hourChoiceCount) {
        // End hours begin at 1, so row 0 writes 1 and row 23 writes 24, the end of the day.
        m_settings.setWorkEndHour(firstEndHour + index);
    }
}

bool RemindersPresenter::weekdaysOnly() const {
    return m_settings.weekdaysOnly();
}

void RemindersPresenter::setWeekdaysOnly(bool on) {
    m_settings.setWeekdaysOnly(on);
}

void RemindersPresenter::testReminder() {
    // Nothing is read from or written to the settings; SettingsPresenter passes the signal on as
    // its own.
    emit testReminderRequested();
}

} // namespace tavril
