#pragma once

#include "time/Calendar.h"
#include "time/DateInterval.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace tavril {

// The periods the reports window offers, in picker order.
enum class ReportPeriod { today, yesterday, thisWeek, lastWeek, thisMonth, lastMonth, custom };

inline constexpr std::array<ReportPeriod, 7> allReportPeriods{
    ReportPeriod::today,     ReportPeriod::yesterday, ReportPeriod::thisWeek, ReportPeriod::lastWeek,
    ReportPeriod::thisMonth, ReportPeriod::lastMonth, ReportPeriod::custom};

// "today", "yesterday", "thisWeek", "lastWeek", "thisMonth", "lastMonth", "custom"; also the period's id.
QString rawValue(ReportPeriod period);
// "Hoy", "Ayer", "Esta semana", "Semana pasada", "Este mes", "Mes pasado", "Personalizado".
QString label(ReportPeriod period);
// Exactly the seven stored texts, case-sensitive; none for anything else.
std::optional<ReportPeriod> reportPeriodFromRawValue(QStringView text);

// The whole calendar day, week (from the calendar's first weekday) or month of the period around `now`,
// from its first instant to the next unit's first instant, split at the calendar zone's midnights. None
// for `custom` (the window keeps its own dates) and when the calendar cannot place `now`.
std::optional<DateInterval> interval(ReportPeriod period, const QDateTime& now, const Calendar& calendar);

} // namespace tavril
