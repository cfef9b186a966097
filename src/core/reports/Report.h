#pragma once

#include "models/TimeEntry.h"
#include "time/DateInterval.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <compare>
#include <iterator>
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

// The counted entries of a report, whole and unchanged, latest start first. A view over the entry list the
// report was built from, which it shares (Qt's implicit sharing) instead of copying each entry: the reports
// window rebuilds its report every second over a year of entries. Reads like a constant list.
class ReportEntries {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TimeEntry;
        using difference_type = qsizetype;
        using pointer = const TimeEntry*;
        using reference = const TimeEntry&;

        const_iterator() = default;
        reference operator*() const { return m_entries->at(m_position); }
        pointer operator->() const { return &m_entries->at(m_position); }
        reference operator[](difference_type n) const { return m_entries->at(m_position + n); }
        const_iterator& operator++() { return ++m_position, *this; }
        const_iterator operator++(int) { return {m_entries, m_position++}; }
        const_iterator& operator--() { return --m_position, *this; }
        const_iterator operator--(int) { return {m_entries, m_position--}; }
        const_iterator& operator+=(difference_type n) { return m_position += n, *this; }
        const_iterator& operator-=(difference_type n) { return m_position -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.m_position - b.m_position;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.m_position == b.m_position;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.m_position <=> b.m_position;
        }

    private:
        friend class ReportEntries;
        const_iterator(const ReportEntries* entries, qsizetype position)
            : m_entries(entries)
            , m_position(position) {}
        const ReportEntries* m_entries = nullptr;
        qsizetype m_position = 0;
    };
    using iterator = const_iterator;
    using value_type = TimeEntry;
    using size_type = qsizetype;

    ReportEntries() = default;
    // The entries of `source` at `positions`, in that order.
    ReportEntries(QList<TimeEntry> source, QList<qsizetype> positions)
        : m_source(std::move(source))
        , m_positions(std::move(positions)) {}

    qsizetype size() const { return m_positions.size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_positions.isEmpty(); }
    bool empty() const { return isEmpty(); }
    const TimeEntry& at(qsizetype i) const { return m_source.at(m_positions.at(i)); }
    const TimeEntry& operator[](qsizetype i) const { return at(i); }
    const TimeEntry& first() const { return at(0); }
    const TimeEntry& last() const { return at(size() - 1); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    // Where each entry lies in the list the report was built from, in the report's order.
    const QList<qsizetype>& positions() const { return m_positions; }

    // A list of copies, for callers that keep the entries apart from the report.
    QList<TimeEntry> toList() const { return QList<TimeEntry>(begin(), end()); }

private:
    QList<TimeEntry> m_source;
    QList<qsizetype> m_positions;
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
    ReportEntries entries;
    // Calendar days with tracked time inside the interval.
    int activeDays = 0;

    double averagePerActiveDay() const { return activeDays > 0 ? total / activeDays : 0.0; }
};

} // namespace tavril
