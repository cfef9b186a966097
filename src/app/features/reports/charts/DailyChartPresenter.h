#pragma once

#include "features/reports/charts/ChartListModel.h"
#include "reports/Report.h"
#include "time/Calendar.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tavril {

// One client of the daily chart: a colour of its stacked segments and one entry of the legend.
struct DailyClientRow {
    QString name;
    QColor color;

    bool operator==(const DailyClientRow&) const = default;
};

// The chart's clients, by name in ascending order.
class DailyClientModel : public ChartListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the daily chart")

public:
    enum Role { nameRole = Qt::UserRole + 1, colorRole };

    using ChartListModel::ChartListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<DailyClientRow>& rows() const { return m_rows; }
    void assign(const QList<DailyClientRow>& rows) { replaceRows(m_rows, rows); }

private:
    QList<DailyClientRow> m_rows;
};

// One client's piece of one day's bar, as drawn: the day (its position in days()), where it starts above the
// axis and how tall it is, both in hours, and its client's colour. Pieces of a day stack in the clients'
// name order, the first at the foot.
struct DailySegmentRow {
    int day = 0;
    double bottom = 0;
    double hours = 0;
    QColor color;

    bool operator==(const DailySegmentRow&) const = default;
};

// The bars' pieces, day by day; days and clients without time have none.
class DailySegmentModel : public ChartListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the daily chart")

public:
    enum Role { dayRole = Qt::UserRole + 1, bottomRole, hoursRole, colorRole };

    using ChartListModel::ChartListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<DailySegmentRow>& rows() const { return m_rows; }
    void assign(const QList<DailySegmentRow>& rows) { replaceRows(m_rows, rows); }

private:
    QList<DailySegmentRow> m_rows;
};

// The daily chart card's content: hours per calendar day of the period, each day's bar stacked by client
// name, with a whole-hour axis and a legend under the chart.
class DailyChartPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavril::DailyClientModel* clients READ clients CONSTANT)
    Q_PROPERTY(tavril::DailySegmentModel* segments READ segments CONSTANT)
    Q_PROPERTY(QStringList dayLabels READ dayLabels NOTIFY daysChanged)
    Q_PROPERTY(QStringList dayTicks READ dayTicks NOTIFY dayTicksChanged)
    Q_PROPERTY(int labelStride READ labelStride WRITE setLabelStride NOTIFY dayTicksChanged)
    Q_PROPERTY(double axisMax READ axisMax NOTIFY axisChanged)
    Q_PROPERTY(double axisStep READ axisStep NOTIFY axisChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)

public:
    explicit DailyChartPresenter(QObject* parent = nullptr);
    ~DailyChartPresenter() override;

    // The report's per-day buckets over every calendar day of its interval, in the calendar's zone and
    // locale (the day labels are the locale's short weekday and the day of the month).
    void update(const Report& report, const Calendar& calendar);

    DailyClientModel* clients() { return &m_clients; }
    // The stacked bars the view draws, changed in place on every update.
    DailySegmentModel* segments() { return &m_segments; }
    QStringList dayLabels() const { return m_dayLabels; }
    // The labels under the bars: every day's, or, where the view has no room for them all (a month or a
    // year of days), only every labelStride-th day's with the others blank, so none print over each other.
    QStringList dayTicks() const { return m_dayTicks; }
    int labelStride() const { return m_labelStride; }
    void setLabelStride(int stride);
    const QList<QDate>& days() const { return m_days; }
    // Hours of the client (by its position in clients()) on the day (by its position in days()).
    double hours(int client, int day) const;
    // The top of the hour axis and the distance between its marks, both whole hours.
    double axisMax() const { return m_axisMax; }
    double axisStep() const { return m_axisStep; }
    // What a screen reader says of the bars: each day with work, its label and its time ("jue 17: 2 h 05
    // min"), joined by "; ".
    QString summary() const { return m_summary; }

signals:
    void daysChanged();
    void dayTicksChanged();
    void axisChanged();
    void summaryChanged();

private:
    void rebuildTicks();

    DailyClientModel m_clients;
    DailySegmentModel m_segments;
    Calendar m_calendar;
    QList<QDate> m_days;
    // The first instant of each day, in milliseconds since 1970: buckets find their day by it, without a
    // trip through the time zone for each.
    std::vector<qint64> m_dayStarts;
    QStringList m_dayLabels;
    QStringList m_dayTicks;
    int m_labelStride = 1;
    // Per client, per day.
    QList<QList<double>> m_hours;
    double m_axisMax = 1;
    double m_axisStep = 1;
    QString m_summary;
};

} // namespace tavril
