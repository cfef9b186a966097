#pragma once

#include "features/reports/charts/ChartListModel.h"
#include "features/reports/charts/ClientFilter.h"
#include "models/TaskLocation.h"
#include "reports/Report.h"
#include "time/Calendar.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavril {

// One task row of the task card, as drawn: only what shows.
struct TaskBreakdownRow {
    QString taskId;
    QString name;
    // The client's name; empty when the task has none.
    QString subtitle;
    QString durationText;
    QString percentText;
    // The bar's share of the row's width: the task's time over the largest task's time.
    double barFraction = 0;
    QColor color;

    bool operator==(const TaskBreakdownRow&) const = default;
};

// The shown task rows, largest first: twelve at most while the list is collapsed.
class TaskBreakdownModel : public ChartListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the task breakdown")

public:
    enum Role {
        taskIdRole = Qt::UserRole + 1,
        nameRole,
        subtitleRole,
        durationTextRole,
        percentTextRole,
        barFractionRole,
        colorRole,
    };

    using ChartListModel::ChartListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<TaskBreakdownRow>& rows() const { return m_rows; }
    void assign(const QList<TaskBreakdownRow>& rows) { replaceRows(m_rows, rows); }

private:
    QList<TaskBreakdownRow> m_rows;
};

// The task card's content: the period's time per task (or per task of the selected client, with shares of
// the whole period) as rows with bars, the first twelve unless the user asked for all.
class TaskBreakdownPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavril::TaskBreakdownModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool showAll READ showAll WRITE setShowAll NOTIFY showAllChanged)
    Q_PROPERTY(bool toggleVisible READ toggleVisible NOTIFY toggleChanged)
    Q_PROPERTY(QString toggleText READ toggleText NOTIFY toggleChanged)

public:
    // Rows past this many wait behind the toggle.
    static constexpr int collapsedCount = 12;

    explicit TaskBreakdownPresenter(QObject* parent = nullptr);

    // The whole period's report, the revision of the entry list it was built from (the store's change
    // count) and the selected client key (none for every task), with what the client's own report needs:
    // the client level, the clock and the calendar.
    void update(const Report& report, quint64 entriesRevision, const std::optional<QString>& selectedKey,
                ClientLevel level, const QDateTime& now, const Calendar& calendar);
    // The rows to show, already chosen and ordered.
    void setSlices(const QList<ReportSlice>& slices);

    const QList<ReportSlice>& slices() const { return m_slices; }
    TaskBreakdownModel* rows() { return &m_rows; }
    bool showAll() const { return m_showAll; }
    // Kept across updates: new figures never fold an unfolded list.
    void setShowAll(bool showAll);
    Q_INVOKABLE void toggleShowAll() { setShowAll(!m_showAll); }
    bool toggleVisible() const { return m_slices.size() > collapsedCount; }
    QString toggleText() const;

signals:
    void showAllChanged();
    void toggleChanged();

private:
    void rebuild();

    QList<ReportSlice> m_slices;
    // What the selected client's rows were worked out from, kept from one update to the next.
    ClientFilter::Cache m_clientTasks;
    TaskBreakdownModel m_rows;
    bool m_showAll = false;
    qsizetype m_lastSliceCount = 0;
};

} // namespace tavril
