#pragma once

#include "features/reports/ReportsContext.h"
#include "models/TaskRef.h"
#include "models/TimeEntry.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavril {

// The sheet that adds an entry by hand or edits a stored one: a task among the recent and repository
// tasks, a start, an end (none while the edited entry runs), a note. Its fields are filled once when it
// opens; saving hands the entry to the tracker, which stores it and tells nobody else (manual edits stay
// out of ClickUp).
class EntryEditorPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the reports window")

    Q_PROPERTY(bool isNew READ isNew CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList taskLabels READ taskLabels CONSTANT)
    Q_PROPERTY(int taskIndex READ taskIndex WRITE setTaskIndex NOTIFY changed)
    Q_PROPERTY(QDateTime startDate READ startDay NOTIFY changed)
    Q_PROPERTY(int startHour READ startHour NOTIFY changed)
    Q_PROPERTY(int startMinute READ startMinute NOTIFY changed)
    Q_PROPERTY(QString startText READ startText NOTIFY changed)
    Q_PROPERTY(QDateTime endDate READ endDay NOTIFY changed)
    Q_PROPERTY(int endHour READ endHour NOTIFY changed)
    Q_PROPERTY(int endMinute READ endMinute NOTIFY changed)
    Q_PROPERTY(QString endText READ endText NOTIFY changed)
    Q_PROPERTY(bool running READ isRunning CONSTANT)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)

public:
    // A new entry when `target` is none, else that stored entry.
    EntryEditorPresenter(const ReportsContext& context, std::optional<TimeEntry> target,
                         QObject* parent = nullptr);

    bool isNew() const { return !m_target.has_value(); }
    // The sheet's heading, which also names it for screen readers.
    QString title() const;
    // The recent tasks (20, newest first), then the repository's not among them, each once by id; an
    // edited entry's own task first when it is in neither.
    const QList<TaskRef>& candidateTasks() const { return m_candidates; }
    // "Task — Client", one per candidate.
    QStringList taskLabels() const;
    int taskIndex() const;
    void setTaskIndex(int index);
    QString taskId() const { return m_taskId; }

    QDateTime start() const { return m_start; }
    QDateTime end() const { return m_end; }
    QDate startDate() const;
    int startHour() const;
    int startMinute() const;
    QString startText() const;
    QDate endDate() const;
    int endHour() const;
    int endMinute() const;
    // "En curso" while the edited entry runs, else the end's date and time.
    QString endText() const;
    // The pickers' days, as local midnights (QML date objects).
    QDateTime startDay() const { return QDateTime(startDate(), QTime(0, 0)); }
    QDateTime endDay() const { return QDateTime(endDate(), QTime(0, 0)); }
    // The pickers' values, as the calendar's date, hour and minute; the seconds the pickers do not show are
    // kept. The end never goes before the start.
    void setStart(QDate date, int hour, int minute);
    void setEnd(QDate date, int hour, int minute);
    Q_INVOKABLE void pickStart(const QDateTime& day, int hour, int minute) {
        setStart(day.toLocalTime().date(), hour, minute);
    }
    Q_INVOKABLE void pickEnd(const QDateTime& day, int hour, int minute) {
        setEnd(day.toLocalTime().date(), hour, minute);
    }
    void setStart(const QDateTime& start);
    void setEnd(const QDateTime& end);

    bool isRunning() const { return m_running; }
    // The start to the end, or to the tracker's clock while the edited entry runs.
    QString durationText() const;
    // Whether the sheet is on screen: only then does a running entry's duration follow the clock.
    void setShown(bool shown);
    QString note() const { return m_note; }
    void setNote(const QString& note);
    bool canSave() const;

    // Stores the entry and closes the sheet; nothing happens when the chosen task is not a candidate.
    Q_INVOKABLE bool save();
    // Deletes the entry as it was given to the editor, without asking, and closes the sheet.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void durationChanged();
    // The sheet is done (saved, deleted or cancelled).
    void finished();

private:
    QDateTime local(const QDateTime& instant) const;
    // The calendar's date, hour and minute, with the seconds of `kept`.
    QDateTime fromLocal(QDate date, int hour, int minute, const QDateTime& kept) const;
    QString dateTimeText(const QDateTime& instant) const;
    void updateDuration();

    ReportsContext m_context;
    std::optional<TimeEntry> m_target;
    QList<TaskRef> m_candidates;
    QString m_taskId;
    QDateTime m_start;
    QDateTime m_end;
    QString m_note;
    bool m_running = false;
    bool m_shown = false;
    // The duration as last announced.
    QString m_durationText;
};

} // namespace tavril
