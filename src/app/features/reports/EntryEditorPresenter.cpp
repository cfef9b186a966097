/*
 * Keeps the draft of one time entry while a sheet edits it. The constructor gathers the tasks on
 * offer and copies the entry's values into members; the getters read those in the calendar's time
 * zone and the setters change them and emit changed(). The duration text has its own path:
 * changed() and the tracker's clock both lead to updateDuration(), which speaks up only when the
 * text differs. The tracker's stored entries stay untouched until save() or remove(), and a save()
 * that is refused does not emit finished().
 */
#include "features/reports/EntryEditorPresenter.h"

#include "reports/DurationFormat.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"
#include "support/TypedText.h"

#include <QLocale>
#include <QSet>
#include <QUuid>

namespace tavril {

EntryEditorPresenter::EntryEditorPresenter(const ReportsContext& context, std::optional<TimeEntry> target,
                                           QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_target(std::move(target)) {
    // The first task offered under an id wins, so one that is both recent and in the repository
    // keeps its recent place.
    QSet<QString> seen;
    auto offer = [&](const TaskRef& task) {
        if (!seen.contains(task.id)) {
            seen.insert(task.id);
            m_candidates.append(task);
        }
    };
    for (const TaskRef& task : m_context.tracker.recentTasks(20)) {
        offer(task);
    }
    // An empty std::function throws when called, so a context without this source is skipped.
    if (m_context.repositoryTasks) {
        const QList<TaskRef> tasks = m_context.repositoryTasks();
        for (const TaskRef& task : tasks) {
            offer(task);
        }
    }
    const QDateTime now = m_context.tracker.now();
    if (m_target) {
        // save() looks the chosen id up among the candidates, so an entry whose own task was
        // missing here could not be saved again.
        if (!seen.contains(m_target->task.id)) {
            m_candidates.prepend(m_target->task);
        }
        m_taskId = m_target->task.id;
        m_start = m_target->start;
        // A running entry's times lie on its own timeline, which a wall clock set back since does not move.
        m_end = m_target->end.value_or(m_context.tracker.runningNow());
        m_running = m_target->isRunning();
        m_note = m_target->note.value_or(QString());
    } else {
        // A new entry proposes the last hour: opened at 10:20, it runs from 9:20 to 10:20.
        m_end = now;
        m_start = now.addSecs(-3600);
        // With no candidates the id stays empty, and canSave() refuses an empty id.
        m_taskId = m_candidates.isEmpty() ? QString() : m_candidates.first().id;
    }
    updateDuration();
    connect(this, &EntryEditorPresenter::changed, this, &EntryEditorPresenter::updateDuration);
    // The running entry's row behind the sheet counts on; so does the sheet's duration.
    connect(&m_context.tracker, &TimeTracker::nowChanged, this, [this] {
        // A closed entry's duration does not depend on the clock, and a hidden sheet catches up in
        // setShown().
        if (m_running && m_shown) {
            updateDuration();
        }
    });
}

void EntryEditorPresenter::setShown(bool shown) {
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    if (m_shown) {
        updateDuration();
    }
}

QString EntryEditorPresenter::title() const {
    return isNew() ? QStringLiteral("Nuevo registro") : QStringLiteral("Editar registro");
}

QStringList EntryEditorPresenter::taskLabels() const {
    const ClientLevel level = m_context.settings.clientLevel();
    QStringList labels;
    labels.reserve(m_candidates.size());
    // Same order as m_candidates, so a label's position is the index that taskIndex() and
    // setTaskIndex() use.
    for (const TaskRef& task : m_candidates) {
        labels.append(task.name + QStringLiteral(" — ") + task.location.clientName(level));
    }
    return labels;
}

int EntryEditorPresenter::taskIndex() const {
    for (qsizetype i = 0; i < m_candidates.size(); ++i) {
        if (m_candidates.at(i).id == m_taskId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void EntryEditorPresenter::setTaskIndex(int index) {
    // Writing back the current index emits nothing, so a view bound both ways does not set off
    // another round; -1 is ignored too.
    if (index < 0 || index >= m_candidates.size() || m_candidates.at(index).id == m_taskId) {
        return;
    }
    m_taskId = m_candidates.at(index).id;
    emit changed();
}

QDateTime EntryEditorPresenter::local(const QDateTime& instant) const {
    return instant.toTimeZone(m_context.calendar().timeZone);
}

QDateTime EntryEditorPresenter::fromLocal(QDate date, int hour, int minute, const QDateTime& kept) const {
    // The picker shows hours and minutes only: the seconds it cannot show stay as they were, so a change
    // moves the time by exactly what the user changed.
    const QTime was = local(kept).time();
    // With 9:15:42 kept and 9:20 picked, the result is 9:20:42 in the calendar's zone, handed back
    // in UTC.
    return QDateTime(date, QTime(hour, minute, was.second(), was.msec()), m_context.calendar().timeZone)
        .toUTC();
}

QDate EntryEditorPresenter::startDate() const {
    return local(m_start).date();
}
int EntryEditorPresenter::startHour() const {
    return local(m_start).time().hour();
}
int EntryEditorPresenter::startMinute() const {
    return local(m_start).time().minute();
}
QDate EntryEditorPresenter::endDate() const {
    return local(m_end).date();
}
int EntryEditorPresenter::endHour() const {
    return local(m_end).time().hour();
}
int EntryEditorPresenter::endMinute() const {
    return local(m_end).time().minute();
}

QString EntryEditorPresenter::dateTimeText(const QDateTime& instant) const {
    const QLocale locale = m_context.calendar().locale.value_or(QLocale());
    const QDateTime shown = local(instant);
    return locale.toString(shown.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(shown.time(), QLocale::ShortFormat);
}

QString EntryEditorPresenter::startText() const {
    return dateTimeText(m_start);
}

QString EntryEditorPresenter::endText() const {
    return m_running ? QStringLiteral("En curso") : dateTimeText(m_end);
}

void EntryEditorPresenter::setStart(QDate date, int hour, int minute) {
    if (date.isValid()) {
        setStart(fromLocal(date, hour, minute, m_start));
    }
}

void EntryEditorPresenter::setEnd(QDate date, int hour, int minute) {
    if (date.isValid()) {
        setEnd(fromLocal(date, hour, minute, m_end));
    }
}

// The end is not moved along: a start of 10:30 with an end of 10:00 is accepted, and canSave()
// stays false until one of them changes.
void EntryEditorPresenter::setStart(const QDateTime& start) {
    if (!start.isValid() || start == m_start) {
        return;
    }
    m_start = start;
    emit changed();
}

void EntryEditorPresenter::setEnd(const QDateTime& end) {
    // The end picker offers nothing earlier than the start.
    const QDateTime bounded = end < m_start ? m_start : end;
    if (!bounded.isValid() || bounded == m_end) {
        return;
    }
    m_end = bounded;
    emit changed();
}

QString EntryEditorPresenter::durationText() const {
    const QDateTime until = m_running ? m_context.tracker.runningNow() : m_end;
    return DurationFormat::shortText(static_cast<double>(m_start.secsTo(until)));
}

void EntryEditorPresenter::updateDuration() {
    const QString text = durationText();
    // Many ticks give the same text; comparing with the last one announced keeps them silent.
    if (text != m_durationText) {
        m_durationText = text;
        emit durationChanged();
    }
}

void EntryEditorPresenter::setNote(const QString& note) {
    // The note is one line beside the client in the entries list: kept as TypedText::oneLine gives it.
    const QString kept = TypedText::oneLine(note);
    // The second test matters when cleaning brings the input back to the stored note: nothing
    // changed here, but the field still shows the raw text and must read the note again.
    if (kept != m_note || kept != note) {
        m_note = kept;
        emit changed();
    }
}

bool EntryEditorPresenter::canSave() const {
    if (m_taskId.isEmpty()) {
        return false;
    }
    // A running entry has no end to compare, so a task is enough.
    return m_running || m_end > m_start;
}

bool EntryEditorPresenter::save() {
    const TaskRef* task = nullptr;
    for (const TaskRef& candidate : m_candidates) {
        if (candidate.id == m_taskId) {
            task = &candidate;
            break;
        }
    }
    // Returns before finished(), so the sheet stays open with its values.
    if (!task || !canSave()) {
        return false;
    }
    TimeEntry entry;
    if (m_target) {
        // Starting from the stored entry keeps its id, its origin and whatever else the sheet does
        // not edit.
        entry = *m_target;
    } else {
        entry.id = QUuid::createUuid();
        entry.origin = EntryOrigin::manual;
    }
    entry.task = *task;
    entry.start = m_start;
    entry.end = m_running ? std::nullopt : std::optional<QDateTime>(m_end);
    // Stored as typed, blanks included; only an empty note is no note.
    entry.note = m_note.isEmpty() ? std::nullopt : std::optional<QString>(m_note);
    // The update comes before finished(), whose receiver closes the editor; ReportsPresenter uses
    // deleteLater() there, so this object still exists for the return.
    m_context.tracker.update(entry);
    emit finished();
    return true;
}

void EntryEditorPresenter::remove() {
    // A new entry has nothing stored, so removing it is the same as cancelling.
    if (m_target) {
        m_context.tracker.deleteEntry(*m_target);
    }
    emit finished();
}

void EntryEditorPresenter::cancel() {
    emit finished();
}

} // namespace tavril
