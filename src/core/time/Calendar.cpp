#include "time/Calendar.h"

namespace tavril {

Calendar Calendar::current() {
    Calendar calendar;
    calendar.timeZone = QTimeZone::systemTimeZone();
    calendar.locale = userLocale(QLocale::system());
    calendar.firstDayOfWeek = calendar.locale->firstDayOfWeek();
    return calendar;
}

QLocale Calendar::userLocale(const QLocale& system) {
    // Under C, weekday and month names would come out in English capitals ("20 SUN") beside "HOY".
    if (system.language() == QLocale::C) {
        return QLocale(QLocale::Spanish, QLocale::Spain);
    }
    return system;
}

Calendar Calendar::fixed(const QByteArray& ianaZone, std::optional<QLocale> locale, Qt::DayOfWeek firstDay) {
    Calendar calendar;
    calendar.timeZone = QTimeZone(ianaZone);
    calendar.locale = std::move(locale);
    calendar.firstDayOfWeek = firstDay;
    return calendar;
}

QDate Calendar::dateOf(const QDateTime& instant) const {
    return instant.toTimeZone(timeZone).date();
}

QDateTime Calendar::startOfDate(QDate date) const {
    return date.startOfDay(timeZone).toUTC();
}

QDate Calendar::startOfWeek(QDate date) const {
    const int back = (date.dayOfWeek() - static_cast<int>(firstDayOfWeek) + 7) % 7;
    return date.addDays(-back);
}

} // namespace tavril
