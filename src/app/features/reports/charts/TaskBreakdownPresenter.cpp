/*
 * Turns a report's task slices into the formatted rows of the task card. update() lets
 * ClientFilter choose the slices, setSlices() keeps them, and rebuild() cuts the list to the
 * visible length, formats it and hands it to the row model. The kept slices let setShowAll() fold
 * or unfold the list without a new report.
 */
#include "features/reports/charts/TaskBreakdownPresenter.h"

#include "features/design/Design.h"
#include "features/reports/charts/ClientFilter.h"
#include "features/reports/charts/ShownPrecision.h"
#include "reports/DurationFormat.h"

#include <algorithm>
#include <cmath>

namespace tavril {

int TaskBreakdownModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TaskBreakdownModel::data(const QModelIndex& index, int role) const {
    // An index that is invalid, out of range or has a parent yields an empty value here, so the
    // at() below stays within the rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const TaskBreakdownRow& row = m_rows.at(index.row());
    switch (role) {
    case taskIdRole:
        return row.taskId;
    case Qt::DisplayRole:
    case nameRole:
        return row.name;
    case subtitleRole:
        return row.subtitle;
    case durationTextRole:
        return row.durationText;
    case percentTextRole:
        return row.percentText;
    case barFractionRole:
        return row.barFraction;
    case colorRole:
        return row.color;
    default:
        return {};
    }
}

// The names a QML delegate reads the roles by; colorRole goes out as "barColor", not "color".
QHash<int, QByteArray> TaskBreakdownModel::roleNames() const {
    return {
        {taskIdRole, "taskId"},           {nameRole, "name"},
        {subtitleRole, "subtitle"},       {durationTextRole, "durationText"},
        {percentTextRole, "percentText"}, {barFractionRole, "barFraction"},
        {colorRole, "barColor"},
    };
}

TaskBreakdownPresenter::TaskBreakdownPresenter(QObject* parent)
    : QObject(parent)
    , m_rows(this) {}

void TaskBreakdownPresenter::update(const Report& report, quint64 entriesRevision,
                                    const std::optional<QString>& selectedKey, ClientLevel level,
                                    const QDateTime& now, const Calendar& calendar) {
    setSlices(ClientFilter::tasksOfClient(m_clientTasks, entriesRevision, report, selectedKey, level, now,
                                          calendar));
}

void TaskBreakdownPresenter::setSlices(const QList<ReportSlice>& slices) {
    m_slices = slices;
    rebuild();
    // The toggle's text carries the slice count, so a new count matters when the toggle shows now
    // or showed before: 12 to 13 and 13 to 12 both signal, 5 to 7 does not. The old count must be
    // read before it is overwritten.
    if (m_slices.size() != m_lastSliceCount) {
        const bool toggleWas = m_lastSliceCount > collapsedCount;
        const bool textChanges = toggleVisible() || toggleWas;
        m_lastSliceCount = m_slices.size();
        if (textChanges) {
            emit toggleChanged();
        }
    }
}

void TaskBreakdownPresenter::setShowAll(bool showAll) {
    if (showAll == m_showAll) {
        return;
    }
    m_showAll = showAll;
    // The rows are rebuilt before the signals go out, so listeners find them matching the new
    // state. The toggle's text depends on the flag too, hence the second signal.
    rebuild();
    emit showAllChanged();
    emit toggleChanged();
}

QString TaskBreakdownPresenter::toggleText() const {
    return m_showAll ? QStringLiteral("Mostrar menos")
                     : QStringLiteral("Mostrar las %1 tareas").arg(m_slices.size());
}

void TaskBreakdownPresenter::rebuild() {
    const qsizetype shown =
        m_showAll ? m_slices.size() : std::min<qsizetype>(m_slices.size(), collapsedCount);
    // Every bar is measured against the largest task, also when the list is folded.
    const double maxSeconds = m_slices.isEmpty() ? 1.0 : atShownPrecision(m_slices.constFirst().seconds);
    QList<TaskBreakdownRow> rows;
    rows.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i) {
        const ReportSlice& slice = m_slices.at(i);
        // The bar takes its colour from the client's name, so the tasks of one client name share it.
        const QString colorKey = slice.subtitle.value_or(slice.id);
        // Both times are cut to what the card prints: 1830 s against a largest task of 5400 s
        // gives 1800 / 5400, a third of the width. When the largest rounds down to zero, bars are
        // empty instead of dividing by it. The finite check below is needed because clamp would
        // let a NaN through.
        const double bar = maxSeconds > 0 ? atShownPrecision(slice.seconds) / maxSeconds : 0.0;
        rows.append({
            .taskId = slice.id,
            .name = slice.name,
            .subtitle = slice.subtitle.value_or(QString()),
            .durationText = DurationFormat::shortText(slice.seconds),
            .percentText = DurationFormat::percent(slice.fraction),
            .barFraction = std::isfinite(bar) ? std::clamp(bar, 0.0, 1.0) : 0.0,
            .color = Design::color(colorKey),
        });
    }
    m_rows.assign(rows);
}

} // namespace tavril
