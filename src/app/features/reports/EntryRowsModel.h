#pragma once

#include "models/TaskLocation.h"
#include "models/TimeEntry.h"
#include "reports/Report.h"
#include "time/Calendar.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavril {

// One line of the entries card: a day's header with its total, or one entry of that day.
struct EntryRow {
    enum class Kind { day, entry };
    Kind kind = Kind::entry;
    // The entry's id text, or "day-" and the day's date for a header.
    QString key;
    // The day ("Lunes, 3 de Marzo"), on the header and on each of its entries; the header's total ("2 h 05
    // min").
    QString dayTitle;
    QString dayTotal;
    // Entry: task name; client, " · " and note; client colour; times ("9:00 – 10:15", "9:00 – ahora");
    // duration ("1:15"); taken over from ClickUp; whether the task can be opened in ClickUp.
    QString taskName;
    QString subtitle;
    QColor color;
    QString times;
    QString duration;
    bool fromClickUp = false;
    bool canOpenTask = false;

    bool operator==(const EntryRow&) const = default;
};

// Where a running entry sits among the rows, so a tick can move its duration and its day's total alone.
struct LiveEntry {
    qsizetype row = 0;
    qsizetype header = 0;
    QDateTime start;
    // The day's closed entries together; the running ones are added at each tick.
    double closedDaySeconds = 0;
};

// The entries grouped under the calendar day of their start (an entry that runs past midnight belongs
// wholly to the day it started), days newest first, entries of a day in the order given. A day's total and
// each duration take entries whole, unclipped, a running one up to `now`; an end before the start counts 0.
QList<EntryRow> entryRows(const QList<const TimeEntry*>& entries, ClientLevel level, const QDateTime& now,
                          const Calendar& calendar, QList<LiveEntry>* live = nullptr);

// The rows of the entries card, days newest first, each header followed by its entries. Kept in place
// between refreshes: a ticking running entry changes its own row and its day's header, nothing else.
class EntryRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the reports window")
    Q_PROPERTY(int layoutRevision READ layoutRevision NOTIFY layoutRevisionChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        DayTitleRole,
        DayTotalRole,
        TaskNameRole,
        SubtitleRole,
        ColorRole,
        TimesRole,
        DurationRole,
        FromClickUpRole,
        CanOpenTaskRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<EntryRow>& rows() const { return m_rows; }
    // Counts the times the rows were laid out anew (not the ticks that only move running times).
    int layoutRevision() const { return m_layoutRevision; }
    // The keyboard's way through the rows, past the days' headers: the entry row at or after `row`, else the
    // last one before it; the next entry row after `row` (step 1) or before it (step -1). -1 when none.
    Q_INVOKABLE int entryRowNear(int row) const;
    Q_INVOKABLE int nextEntryRow(int row, int step) const;
    // The entry's id text of an entry row; empty for a day's header or a row that is not there.
    Q_INVOKABLE QString keyAt(int row) const;
    void setRows(QList<EntryRow> rows, QList<LiveEntry> live = {});
    // Only time moved: the running entries' durations and their days' totals follow `now`; every other
    // row is left as it is.
    void advance(const QDateTime& now);

    void beginRemoveRowsFor(int first, int last) { beginRemoveRows({}, first, last); }
    void endRemoveRowsFor() { endRemoveRows(); }
    void beginInsertRowsFor(int first, int last) { beginInsertRows({}, first, last); }
    void endInsertRowsFor() { endInsertRows(); }

signals:
    void layoutRevisionChanged();

private:
    bool isEntryRow(qsizetype row) const;

    QList<EntryRow> m_rows;
    QList<LiveEntry> m_live;
    int m_layoutRevision = 0;
};

} // namespace tavril
