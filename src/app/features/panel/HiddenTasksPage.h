#pragma once

#include "models/TaskRef.h"
#include "time/Calendar.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavril {

class AppSettings;
class Clock;
class HiddenTasksService;
class TimeTracker;

// The panel page listing the tasks hidden for today (HiddenTasksPanel.qml): show one again, show all again,
// open one in ClickUp, or click one to start it. Each task is shown as the repository has it now when it
// still lists it, else as it was when hidden.
class HiddenTasksPage final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel")

    // One row per task: {id, name, clientName, clientKey, canOpen}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY rowsChanged)
    Q_PROPERTY(QString hovered READ hoveredText NOTIFY hoveredChanged)
    Q_PROPERTY(QString title MEMBER m_title CONSTANT)
    Q_PROPERTY(QString backHelp MEMBER m_backHelp CONSTANT)
    Q_PROPERTY(QString showAllLabel MEMBER m_showAllLabel CONSTANT)
    Q_PROPERTY(QString openHelp MEMBER m_openHelp CONSTANT)
    Q_PROPERTY(QString unhideHelp MEMBER m_unhideHelp CONSTANT)
    Q_PROPERTY(QString emptyText MEMBER m_emptyText CONSTANT)
    Q_PROPERTY(QString footnote MEMBER m_footnote CONSTANT)

public:
    // The repository's current tasks (the active environment's ClickUp tasks, then the local ones).
    using TaskList = std::function<QList<TaskRef>()>;

    // Everything given must outlive the page. Call tasksChanged() whenever the repository republishes.
    HiddenTasksPage(TimeTracker& tracker, HiddenTasksService& hidden, AppSettings& settings, TaskList tasks,
                    const Clock& clock, std::function<Calendar()> calendar = &Calendar::current,
                    QObject* parent = nullptr);

    // Today's hidden tasks, most recently hidden first, each replaced by the repository's copy when it has
    // one (the first of an id wins).
    QList<TaskRef> tasks() const;
    QVariantList rows() const;
    // Whether any task is hidden today; needs none of the repository's tasks.
    bool isEmpty() const;
    const std::optional<QString>& hovered() const { return m_hovered; }
    QString hoveredText() const { return m_hovered.value_or(QString()); }

    // Hover: entering a row sets it; leaving clears it only while it still names that row.
    Q_INVOKABLE void enterRow(const QString& taskId);
    Q_INVOKABLE void leaveRow(const QString& taskId);
    // "Volver a mostrar": shows the task again; the last one going leads back to the main page.
    Q_INVOKABLE void unhide(const QString& taskId);
    // "Mostrar todas", then back to the main page.
    Q_INVOKABLE void unhideAll();
    // A click on a row: starts the task from the menu bar unless it already runs, then closes the panel.
    Q_INVOKABLE void activate(const QString& taskId);
    // "Ver la tarea en ClickUp".
    Q_INVOKABLE void openTask(const QString& taskId);
    // The back button and Esc.
    Q_INVOKABLE void back();

public slots:
    void tasksChanged() { notifyRows(); }
    // A page nobody sees tells nothing; it catches up in one go when it is shown again.
    void setLive(bool live);

signals:
    void rowsChanged();
    void hoveredChanged();

    void backRequested();
    void closeRequested();
    // The panel closes and the task opens (MainPanelPresenter passes it on as openTaskRequested).
    void openTaskRequested(const tavril::TaskRef& task);

private:
    void notifyRows();
    std::optional<TaskRef> find(const QString& taskId) const;

    TimeTracker& m_tracker;
    HiddenTasksService& m_hidden;
    AppSettings& m_settings;
    TaskList m_tasks;
    const Clock& m_clock;
    std::function<Calendar()> m_calendar;
    std::optional<QString> m_hovered;

    QString m_title = QStringLiteral("Ocultas hoy");
    QString m_backHelp = QStringLiteral("Volver");
    QString m_showAllLabel = QStringLiteral("Mostrar todas");
    QString m_openHelp = QStringLiteral("Ver la tarea en ClickUp");
    QString m_unhideHelp = QStringLiteral("Volver a mostrar");
    QString m_emptyText = QStringLiteral("No hay tareas ocultas hoy");
    QString m_footnote = QStringLiteral(
        "Vuelven a aparecer mañana automáticamente. Clic en una tarea para empezar a contarla.");
    bool m_live = true;
    bool m_stale = false;
};

} // namespace tavril
