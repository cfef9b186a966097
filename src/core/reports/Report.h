#pragma once

#include "models/TimeEntry.h"
#include "time/DateInterval.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavril {

// One row of a breakdown: a client (id = client key, no subtitle) or a task (id = task id, subtitle = its
// client's name). The fraction is of the report's total, 0 when the total is 0.
struct ReportSlice {
    QString id;
    QString name;
    std::optional<QString> subtitle;
    double seconds = 0;
    double fraction = 0;

    bool operator==(const ReportSlice&) const = default;
};

// The time of one client on one calendar day: one segment of the daily chart.
struct DayBucket {
    // The first instant of the calendar day, in UTC.
    QDateTime day;
    QString clientKey;
    QString clientName;
    double seconds = 0;

    // The day's seconds since 1970 as the shortest decimal that reads back the same (a whole number ends
    // in ".0"), "-" and the client key: "86400.0-space42".
    QString id() const;

    bool operator==(const DayBucket&) const = default;
};

// The figures of one period, built by ReportBuilder::build.
struct Report {
    // Exactly as passed in.
    DateInterval interval;
    // Seconds inside the interval, all counted entries together.
    double total = 0;
    // Most time first; equal times by id, so the order is the same on every run.
    QList<ReportSlice> byClient;
    QList<ReportSlice> byTask;
    // By day, then client name (Unicode scalar order of the canonical forms), then client key.
    QList<DayBucket> byDay;
    // The entries with time inside the interval, whole (not cut), latest start first.
    QList<TimeEntry> entries;
    // Calendar days with tracked time inside the interval.
    int activeDays = 0;

    double averagePerActiveDay() const { return activeDays > 0 ? total / activeDays : 0.0; }
};

} // namespace tavril
