/*
 * Turns time entries into a flat list of day headers and entry rows, and serves that list to a
 * view. entryRows() groups and formats the entries and notes where the running ones sit; setRows()
 * takes both results, and advance() later uses those positions to rewrite only the texts that
 * depend on the clock. The positions are plain indexes into the rows, so both lists must come from
 * the same entryRows() call. The keyboard helpers walk the same rows and step over the headers.
 */
#include "features/reports/EntryRowsModel.h"

#include "features/reports/RowDiff.h"

#include <algorithm>

namespace tavril {

int EntryRowsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows, and a valid parent must report none.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant EntryRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return {};
    }
    const EntryRow& row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return row.kind == EntryRow::Kind::day ? QStringLiteral("day") : QStringLiteral("entry");
    case KeyRole:
        return row.key;
    case DayTitleRole:
        return row.dayTitle;
    case DayTotalRole:
        return row.dayTotal;
    case TaskNameRole:
        return row.taskName;
    case SubtitleRole:
        return row.subtitle;
    case ColorRole:
        return row.color;
    case TimesRole:
        return row.times;
    case DurationRole:
        return row.duration;
    case FromClickUpRole:
        return row.fromClickUp;
    case CanOpenTaskRole:
        return row.canOpenTask;
    default:
        return {};
    }
}

QHash<int, QByteArray> EntryRowsModel::roleNames() const {
    // Delegates bind to these names, so a change here must be made in the QML as well; note that
    // ColorRole goes out as "clientColor".
    return {{KindRole, "kind"},
            {KeyRole, "key"},
            {DayTitleRole, "dayTitle"},
            {DayTotalRole, "dayTotal"},
            {TaskNameRole, "taskName"},
            {SubtitleRole, "subtitle"},
            {ColorRole, "clientColor"},
            {TimesRole, "times"},
            {DurationRole, "duration"},
            {FromClickUpRole, "fromClickUp"},
            {CanOpenTaskRole, "canOpenTask"}};
}

void EntryRowsModel::setRows(QList<EntryRow> rows, QList<LiveEntry> live) {
    // Rows are matched by key, not by content, so an entry whose texts changed still counts as the
    // same row.
    replaceRows(*this, m_rows, std::move(rows),
                [](const EntryRow& a, const EntryRow& b) { return a.key == b.key; });
    // The old positions referred to the old rows, so they are replaced together with them, even by
    // an empty list.
    m_live = std::move(live);
    ++m_layoutRevision;
    emit layoutRevisionChanged();
}

bool EntryRowsModel::isEntryRow(qsizetype row) const {
    // Checks the bounds itself, so callers may pass any index, -1 included.
    return row >= 0 && row < m_rows.size() && m_rows.at(row).kind == EntryRow::Kind::entry;
}

int EntryRowsModel::entryRowNear(int row) const {
    // The inner max keeps the upper bound at 0 for an empty list; std::clamp must not get a bound
    // of -1 below its lower one. Both loops then find nothing and the result is -1.
    const qsizetype from = std::clamp<qsizetype>(row, 0, std::max<qsizetype>(0, m_rows.size() - 1));
    for (qsizetype i = from; i < m_rows.size(); ++i) {
        if (isEntryRow(i)) {
            return static_cast<int>(i);
        }
    }
    for (qsizetype i = from - 1; i >= 0; --i) {
        if (isEntryRow(i)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int EntryRowsModel::nextEntryRow(int row, int step) const {
    if (step == 0) {
        return isEntryRow(row) ? row : -1;
    }
    // Only the sign of `step` counts. With headers at 0 and 3 and entries at 1, 2 and 4, going
    // forward from 2 gives 4, and going back from 1 gives -1.
    const int direction = step > 0 ? 1 : -1;
    for (qsizetype i = qsizetype(row) + direction; i >= 0 && i < m_rows.size(); i += direction) {
        if (isEntryRow(i)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString EntryRowsModel::keyAt(int row) const {
    return isEntryRow(row) ? m_rows.at(row).key : QString();
}

} // namespace tavril

#include "features/design/Design.h"
#include "reports/DurationFormat.h"

#include <QHash>
#include <QLocale>

#include <map>

namespace tavril {
namespace {

// Every word starts with a capital, as the weekday and month names of the day headers read ("Lunes",
// "Marzo").
QString capitalisedWords(const QString& text, const QLocale& locale) {
    QString result;
    result.reserve(text.size());
    bool atWordStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isLetter()) {
            // The locale's upper case is a string, since one letter can become more than one.
            result += atWordStart ? locale.toUpper(QString(c)) : QString(c);
            atWordStart = false;
        } else {
            result += c;
            // A digit does not open a word, so "3rd" stays as it is, while a letter after a space
            // or a hyphen is raised.
            atWordStart = !c.isDigit();
        }
    }
    return result;
}

QString dayTitle(QDate day, const QLocale& locale) {
    // Weekday, day and month name, joined the way the language joins them. The names start with a capital;
    // the word that joins them does not ("Lunes, 3 de Marzo", never "3 De Marzo").
    const QString weekday = capitalisedWords(locale.toString(day, QStringLiteral("dddd")), locale);
    const QString month = capitalisedWords(locale.toString(day, QStringLiteral("MMMM")), locale);
    const QString pattern =
        locale.language() == QLocale::Spanish ? QStringLiteral("%1, %2 de %3") : QStringLiteral("%1 %2 %3");
    // The arguments are filled in together, so a name is never searched for place markers itself.
    return pattern.arg(weekday, QString::number(day.day()), month);
}

double wholeSeconds(const TimeEntry& entry, const QDateTime& now) {
    const QDateTime end = entry.end.value_or(now);
    // Fractions are kept (1500 ms give 1.5), and a negative span becomes 0 so that it cannot lower
    // the day's total.
    return std::max(0.0, static_cast<double>(entry.start.msecsTo(end)) / 1000.0);
}

} // namespace

void EntryRowsModel::advance(const QDateTime& now) {
    QHash<qsizetype, double> dayTotals;
    for (const LiveEntry& live : m_live) {
        const double seconds = std::max(0.0, static_cast<double>(live.start.msecsTo(now)) / 1000.0);
        // The day's closed seconds enter once, with its first running entry. With 3600 closed and
        // two running entries of 600 and 300, the sum goes to 4200 and then to 4500.
        dayTotals[live.header] = dayTotals.value(live.header, live.closedDaySeconds) + seconds;
        const QString duration = DurationFormat::clock(seconds, false);
        // The text is compared first, so the view hears only of rows that really read differently;
        // at() reads without detaching the shared list.
        if (live.row < m_rows.size() && m_rows.at(live.row).duration != duration) {
            m_rows[live.row].duration = duration;
            emit dataChanged(index(static_cast<int>(live.row)), index(static_cast<int>(live.row)),
                             {DurationRole});
        }
    }
    // A second pass, because a day's total is complete only when all its running entries have been
    // added.
    for (auto it = dayTotals.cbegin(); it != dayTotals.cend(); ++it) {
        const QString total = DurationFormat::shortText(it.value());
        if (it.key() < m_rows.size() && m_rows.at(it.key()).dayTotal != total) {
            m_rows[it.key()].dayTotal = total;
            emit dataChanged(index(static_cast<int>(it.key())), index(static_cast<int>(it.key())),
                             {DayTotalRole});
        }
    }
}

// The rows and live positions copy what they need, so the entries pointed to only have to last for
// this call. Pass `live` when the rows will be moved on by advance(); without it running entries
// are not recorded.
QList<EntryRow> entryRows(const QList<const TimeEntry*>& entries, ClientLevel level, const QDateTime& now,
                          const Calendar& calendar, QList<LiveEntry>* live) {
    const QLocale locale = calendar.locale.value_or(QLocale());
    // Newest day first; inside a day, the order given.
    std::map<QDate, QList<const TimeEntry*>, std::greater<>> days;
    for (const TimeEntry* entry : entries) {
        days[calendar.dateOf(entry->start)].append(entry);
    }
    QList<EntryRow> rows;
    // One row for each entry and one header for each day.
    rows.reserve(entries.size() + static_cast<qsizetype>(days.size()));
    auto timeText = [&](const QDateTime& instant) {
        return locale.toString(instant.toTimeZone(calendar.timeZone).time(), QLocale::ShortFormat);
    };
    for (const auto& [day, dayEntries] : days) {
        EntryRow header;
        header.kind = EntryRow::Kind::day;
        header.key = QStringLiteral("day-") + day.toString(Qt::ISODate);
        header.dayTitle = dayTitle(day, locale);
        double total = 0;
        double closed = 0;
        for (const TimeEntry* entry : dayEntries) {
            const double seconds = wholeSeconds(*entry, now);
            total += seconds;
            // Kept apart from the total because advance() adds the running time anew at each tick;
            // starting from `total` would count it twice. The sum must be complete before the loop
            // below stores it.
            if (entry->end) {
                closed += seconds;
            }
        }
        header.dayTotal = DurationFormat::shortText(total);
        const qsizetype headerRow = rows.size();
        rows.append(header);
        for (const TimeEntry* entry : dayEntries) {
            if (live && !entry->end) {
                // Taken before the append, so rows.size() is the index this entry's row is about
                // to get: 2 for the second entry under a header at 0.
                live->append({rows.size(), headerRow, entry->start, closed});
            }
            EntryRow row;
            // keyAt() hands out this text, and ReportsPresenter::storedEntry() parses such a text
            // back into the id.
            row.key = entry->id.toString(QUuid::WithoutBraces);
            // A row read alone (by a screen reader moving along the rows) says its day too.
            row.dayTitle = header.dayTitle;
            row.taskName = entry->task.name;
            row.subtitle = entry->task.location.clientName(level);
            if (entry->note) {
                // On the row's one line: a note's line breaks become spaces, so a long one is cut with "…"
                // rather than ending silently at its first line.
                row.subtitle += QStringLiteral(" · ") + entry->note->simplified();
            }
            row.color = Design::color(entry->task.location.clientKey(level));
            // Times of day only: an entry that crosses midnight can show an end that reads earlier
            // than its start.
            row.times = timeText(entry->start) + QStringLiteral(" – ") +
                        (entry->end ? timeText(*entry->end) : QStringLiteral("ahora"));
            // Must be formatted as in advance(), or the first tick would rewrite a text whose time
            // has not moved.
            row.duration = DurationFormat::clock(wholeSeconds(*entry, now), false);
            row.fromClickUp = entry->origin == EntryOrigin::clickup;
            // A task from another source can be opened too when it carries a link of its own.
            row.canOpenTask = entry->task.source == TaskSource::clickup || entry->task.url.has_value();
            rows.append(row);
        }
    }
    return rows;
}

} // namespace tavril
