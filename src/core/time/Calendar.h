#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <chrono>
#include <optional>

namespace tavril {

// The calendar the user lives in: the zone whose midnights split days, the locale for texts and the first
// day of the week. Passed in wherever days, weeks or localised dates matter, so tests can pin it.
struct Calendar {
    QTimeZone timeZone = QTimeZone::utc();
    // Absent means "no locale of its own": callers fall back as their own rules say.
    std::optional<QLocale> locale;
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;

    // The system's zone and locale (as userLocale gives it), and that locale's first weekday, as read at
    // most currentRereadAfter ago.
    static Calendar current();
    // current() at a given moment of the monotonic clock.
    static Calendar currentAt(std::chrono::steady_clock::time_point now);
    static constexpr std::chrono::milliseconds currentRereadAfter{500};
    // The locale for the user's dates: the system's, unless it has no language of its own (the C or POSIX
    // locale), in which case Spanish (Spain), the language of the whole interface.
    static QLocale userLocale(const QLocale& system);
    // A fixed calendar, for tests and benchmarks.
    static Calendar fixed(const QByteArray& ianaZone,
                          std::optional<QLocale> locale = QLocale(QLocale::Spanish, QLocale::Spain),
                          Qt::DayOfWeek firstDay = Qt::Monday);

    // The calendar date on which the instant falls, in this calendar's zone.
    QDate dateOf(const QDateTime& instant) const;
    // The first instant of a calendar date (midnight, or the first valid time after it where a
    // daylight-saving change skips midnight), in UTC.
    QDateTime startOfDate(QDate date) const;
    QDateTime startOfDay(const QDateTime& instant) const { return startOfDate(dateOf(instant)); }
    QDateTime startOfNextDay(const QDateTime& instant) const {
        return startOfDate(dateOf(instant).addDays(1));
    }
    bool isSameDay(const QDateTime& a, const QDateTime& b) const { return dateOf(a) == dateOf(b); }
    // The first day of the week that contains the date.
    QDate startOfWeek(QDate date) const;

    bool operator==(const Calendar& other) const = default;
};

} // namespace tavril
