/*
 * Maps each report period to a stored text, a Spanish label and a concrete date interval. Reading
 * a stored text back goes through the same function that writes it, so the two directions cannot
 * drift apart. Intervals are worked out on local dates first, and one shared helper then turns the
 * two boundary dates into instants, so every period gets the same validity checks.
 */
#include "reports/ReportPeriod.h"

namespace tavril {

QString rawValue(ReportPeriod period) {
    switch (period) {
    case ReportPeriod::today:
        return QStringLiteral("today");
    case ReportPeriod::yesterday:
        return QStringLiteral("yesterday");
    case ReportPeriod::thisWeek:
        return QStringLiteral("thisWeek");
    case ReportPeriod::lastWeek:
        return QStringLiteral("lastWeek");
    case ReportPeriod::thisMonth:
        return QStringLiteral("thisMonth");
    case ReportPeriod::lastMonth:
        return QStringLiteral("lastMonth");
    case ReportPeriod::custom:
        return QStringLiteral("custom");
    }
    // Reached only by a value outside the enumerators, which yields a null string.
    return {};
}

QString label(ReportPeriod period) {
    switch (period) {
    case ReportPeriod::today:
        return QStringLiteral("Hoy");
    case ReportPeriod::yesterday:
        return QStringLiteral("Ayer");
    case ReportPeriod::thisWeek:
        return QStringLiteral("Esta semana");
    case ReportPeriod::lastWeek:
        return QStringLiteral("Semana pasada");
    case ReportPeriod::thisMonth:
        return QStringLiteral("Este mes");
    case ReportPeriod::lastMonth:
        return QStringLiteral("Mes pasado");
    case ReportPeriod::custom:
        return QStringLiteral("Personalizado");
    }
    return {};
}

std::optional<ReportPeriod> reportPeriodFromRawValue(QStringView text) {
    for (const ReportPeriod period : allReportPeriods) {
        if (text == rawValue(period)) {
            return period;
        }
    }
    return std::nullopt;
}

namespace {

// The interval from the first instant of one date to the first instant of another, both in the calendar's
// zone; none when the calendar cannot place them.
std::optional<DateInterval> between(QDate first, QDate next, const Calendar& calendar) {
    DateInterval result{calendar.startOfDate(first), calendar.startOfDate(next)};
    // An empty or reversed span is refused too, so a returned interval always has its end after
    // its start.
    if (!result.start.isValid() || !result.end.isValid() || result.end <= result.start) {
        return std::nullopt;
    }
    return result;
}

} // namespace

std::optional<DateInterval> interval(ReportPeriod period, const QDateTime& now, const Calendar& calendar) {
    if (period == ReportPeriod::custom || !now.isValid() || !calendar.timeZone.isValid()) {
        return std::nullopt;
    }
    // Moving back by whole calendar units and then taking the unit around the result comes down to
    // stepping the local date: QDate clamps 31 March minus a month to the end of February.
    const QDate today = calendar.dateOf(now);
    if (!today.isValid()) {
        return std::nullopt;
    }
    switch (period) {
    case ReportPeriod::today:
        return between(today, today.addDays(1), calendar);
    case ReportPeriod::yesterday:
        return between(today.addDays(-1), today, calendar);
    case ReportPeriod::thisWeek: {
        const QDate first = calendar.startOfWeek(today);
        // Seven dates on, not 168 hours, so a week with a daylight-saving change still ends at a
        // day's start.
        return between(first, first.addDays(7), calendar);
    }
    case ReportPeriod::lastWeek: {
        // The same weekday a week earlier always lies in the previous week: with Monday weeks,
        // Wednesday 13 March gives 6 March, hence 4 March up to 11 March.
        const QDate first = calendar.startOfWeek(today.addDays(-7));
        return between(first, first.addDays(7), calendar);
    }
    case ReportPeriod::thisMonth: {
        const QDate first(today.year(), today.month(), 1);
        // Stepping from day 1 never clamps, and December rolls over to 1 January.
        return between(first, first.addMonths(1), calendar);
    }
    case ReportPeriod::lastMonth: {
        const QDate inLastMonth = today.addMonths(-1);
        // The year comes from the stepped date: 15 January 2025 gives 15 December 2024, so the
        // month starts on 1 December 2024.
        const QDate first(inLastMonth.year(), inLastMonth.month(), 1);
        return between(first, first.addMonths(1), calendar);
    }
    // Already answered before the switch.
    case ReportPeriod::custom:
        break;
    }
    return std::nullopt;
}

} // namespace tavril
