#include "features/reports/charts/DailyChartPresenter.h"

#include "features/design/Design.h"
#include "features/reports/charts/ShownPrecision.h"
#include "reports/DurationFormat.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace tavril {

namespace {

// Distances between the hour marks, in hours: the smallest that keeps the axis at about five marks.
constexpr double niceSteps[] = {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000};
constexpr double targetMarks = 4;

} // namespace

int DailyClientModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant DailyClientModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const DailyClientRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case nameRole:
        return row.name;
    case colorRole:
        return row.color;
    default:
        return {};
    }
}

QHash<int, QByteArray> DailyClientModel::roleNames() const {
    return {{nameRole, "name"}, {colorRole, "clientColor"}};
}

int DailySegmentModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant DailySegmentModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const DailySegmentRow& row = m_rows.at(index.row());
    switch (role) {
    case dayRole:
        return row.day;
    case bottomRole:
        return row.bottom;
    case hoursRole:
        return row.hours;
    case colorRole:
        return row.color;
    default:
        return {};
    }
}

QHash<int, QByteArray> DailySegmentModel::roleNames() const {
    return {{dayRole, "day"}, {bottomRole, "base"}, {hoursRole, "hours"}, {colorRole, "segmentColor"}};
}

DailyChartPresenter::DailyChartPresenter(QObject* parent)
    : QObject(parent)
    , m_clients(this)
    , m_segments(this) {}

DailyChartPresenter::~DailyChartPresenter() = default;

void DailyChartPresenter::update(const Report& report, const Calendar& calendar) {
    // Every calendar day the interval touches, so days without work still have their place on the axis.
    QList<QDate> days;
    if (report.interval.start.isValid() && report.interval.end > report.interval.start) {
        const QDate first = calendar.dateOf(report.interval.start);
        const QDate last = calendar.dateOf(report.interval.end.addMSecs(-1));
        if (first.isValid() && last.isValid()) {
            days.reserve(first.daysTo(last) + 1);
            for (QDate day = first; day <= last; day = day.addDays(1)) {
                days.append(day);
            }
        }
    }
    // A new zone or locale moves the days' starts and renames them, with the same dates.
    if (days != m_days || !(calendar == m_calendar)) {
        m_days = days;
        m_calendar = calendar;
        const QLocale locale = calendar.locale.value_or(QLocale());
        QStringList labels;
        labels.reserve(m_days.size());
        for (const QDate& day : std::as_const(m_days)) {
            labels.append(locale.toString(day, QStringLiteral("ddd d")));
        }
        m_dayLabels = labels;
        m_dayStarts.clear();
        m_dayStarts.reserve(m_days.size());
        for (const QDate& day : std::as_const(m_days)) {
            m_dayStarts.push_back(calendar.startOfDate(day).toMSecsSinceEpoch());
        }
        emit daysChanged();
        rebuildTicks();
    }

    // The first bucket of a name gives the name its colour, also when another client of that name (another
    // key) follows. The report hands every bucket of one client the same shared name text, so a name is
    // found again by where its characters live before its text is hashed: a year holds thousands of buckets
    // and this runs every second.
    QList<QString> names;
    QList<QColor> colors;
    QHash<QString, int> nameIndex;
    QHash<std::pair<const QChar*, qsizetype>, int> sharedNameIndex;
    QList<int> bucketClient(report.byDay.size());
    for (qsizetype i = 0; i < report.byDay.size(); ++i) {
        const DayBucket& bucket = report.byDay.at(i);
        const std::pair<const QChar*, qsizetype> shared{bucket.clientName.constData(),
                                                        bucket.clientName.size()};
        auto found = sharedNameIndex.constFind(shared);
        if (found == sharedNameIndex.cend()) {
            auto named = nameIndex.constFind(bucket.clientName);
            if (named == nameIndex.cend()) {
                named = nameIndex.insert(bucket.clientName, static_cast<int>(names.size()));
                names.append(bucket.clientName);
                colors.append(Design::color(bucket.clientKey));
            }
            found = sharedNameIndex.insert(shared, *named);
        }
        bucketClient[i] = *found;
    }
    // The legend and the stacking go by name.
    QList<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return names.at(a) < names.at(b); });
    QList<int> position(names.size());
    QList<DailyClientRow> clients;
    clients.reserve(names.size());
    for (const int index : std::as_const(order)) {
        position[index] = static_cast<int>(clients.size());
        clients.append({names.at(index), colors.at(index)});
    }

    // Seconds first, then the hours drawn. A day's own total is kept apart, in whole milliseconds: what is
    // read aloud is the day's time cut once, the same however its clients are grouped, never the sum of its
    // clients' figures cut each to the minute. It is the chart's day, entries split at midnight: the entries
    // card's day total differs for an entry that crosses midnight, which it counts whole under its start day.
    QList<QList<double>> hours(clients.size(), QList<double>(m_days.size(), 0.0));
    std::vector<qint64> dayMilliseconds(static_cast<std::size_t>(m_days.size()), 0);
    qint64 lastStart = std::numeric_limits<qint64>::min();
    qsizetype lastDay = -1;
    for (qsizetype i = 0; i < report.byDay.size(); ++i) {
        const DayBucket& bucket = report.byDay.at(i);
        const qint64 start = bucket.day.toMSecsSinceEpoch();
        if (start != lastStart) {
            const auto after = std::upper_bound(m_dayStarts.begin(), m_dayStarts.end(), start);
            lastDay = after == m_dayStarts.begin() ? -1 : std::prev(after) - m_dayStarts.begin();
            lastStart = start;
        }
        if (lastDay >= 0) {
            hours[position.at(bucketClient.at(i))][lastDay] += bucket.seconds;
            dayMilliseconds[static_cast<std::size_t>(lastDay)] += std::llround(bucket.seconds * 1000);
        }
    }
    for (QList<double>& client : hours) {
        for (double& day : client) {
            day = atShownPrecision(day) / 3600.0;
        }
    }
    m_hours = std::move(hours);
    m_clients.assign(clients);
    QList<DailySegmentRow> segments;
    for (qsizetype day = 0; day < m_days.size(); ++day) {
        double bottom = 0;
        for (qsizetype client = 0; client < clients.size(); ++client) {
            const double height = m_hours.at(client).at(day);
            if (height > 0) {
                segments.append({.day = static_cast<int>(day),
                                 .bottom = bottom,
                                 .hours = height,
                                 .color = clients.at(client).color});
                bottom += height;
            }
        }
    }
    m_segments.assign(segments);

    double highest = 0;
    for (qsizetype day = 0; day < m_days.size(); ++day) {
        double stacked = 0;
        for (const QList<double>& client : std::as_const(m_hours)) {
            stacked += client.at(day);
        }
        highest = std::max(highest, stacked);
    }
    double step = niceSteps[std::size(niceSteps) - 1];
    for (const double candidate : niceSteps) {
        if (candidate * targetMarks >= highest) {
            step = candidate;
            break;
        }
    }
    const double top = std::max(step, std::ceil(highest / step) * step);
    if (top != m_axisMax || step != m_axisStep) {
        m_axisMax = top;
        m_axisStep = step;
        emit axisChanged();
    }
    // Compared as read aloud: past its first minute a running entry changes it once a minute, not every tick.
    QStringList said;
    for (qsizetype day = 0; day < m_days.size() && day < m_dayLabels.size(); ++day) {
        const qint64 milliseconds = dayMilliseconds.at(static_cast<std::size_t>(day));
        if (milliseconds >= 1000) {
            said.append(m_dayLabels.at(day) + QStringLiteral(": ") +
                        DurationFormat::shortText(static_cast<double>(milliseconds) / 1000.0));
        }
    }
    if (QString summary = said.join(QStringLiteral("; ")); summary != m_summary) {
        m_summary = std::move(summary);
        emit summaryChanged();
    }
}

double DailyChartPresenter::hours(int client, int day) const {
    if (client < 0 || client >= m_hours.size() || day < 0 || day >= m_days.size()) {
        return 0;
    }
    return m_hours.at(client).at(day);
}

void DailyChartPresenter::setLabelStride(int stride) {
    stride = std::max(1, stride);
    if (stride == m_labelStride) {
        return;
    }
    m_labelStride = stride;
    rebuildTicks();
}

void DailyChartPresenter::rebuildTicks() {
    QStringList ticks;
    ticks.reserve(m_dayLabels.size());
    for (qsizetype i = 0; i < m_dayLabels.size(); ++i) {
        ticks.append(i % m_labelStride == 0 ? m_dayLabels.at(i) : QString());
    }
    m_dayTicks = ticks;
    emit dayTicksChanged();
}

} // namespace tavril
