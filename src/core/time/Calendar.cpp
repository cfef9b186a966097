#include "time/Calendar.h"

namespace tavril {

Calendar Calendar::current() {
    return currentAt(std::chrono::steady_clock::now());
}

Calendar Calendar::currentAt(std::chrono::steady_clock::time_point now) {
    // Asking the system for its zone reads the zone files each time, and one tick asks dozens of times;
    // a zone change is still seen within a second.
    struct Cache {
        std::optional<Calendar> calendar;
        std::chrono::steady_clock::time_point readAt;
    };
    thread_local Cache cache;
    if (!cache.calendar || now < cache.readAt || now - cache.readAt >= currentRereadAfter) {
        Calendar calendar;
        calendar.timeZone = QTimeZone::systemTimeZone();
        const QLocale locale = userLocale(QLocale::system());
        calendar.locale = locale;
        calendar.firstDayOfWeek = locale.firstDayOfWeek();
        cache = Cache{std::move(calendar), now};
    }
    return *cache.calendar;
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
