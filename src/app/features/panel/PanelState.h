#pragma once

#include "time/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavril {

// The one shared state of the panel: its page, what the running-task header shows, the search text and the
// keyboard selection, the new-task fields and the token by which a page is asked to take the keyboard focus.
// The views and the status item's actions write it directly; only `query` does more than store.
class PanelState final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(HeaderMode headerMode READ headerMode WRITE setHeaderMode NOTIFY headerModeChanged)
    Q_PROPERTY(QDateTime draftStart READ draftStart WRITE setDraftStart NOTIFY draftStartChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(qint64 selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString newTaskName READ newTaskName WRITE setNewTaskName NOTIFY newTaskNameChanged)
    Q_PROPERTY(bool isCreating READ isCreating WRITE setIsCreating NOTIFY isCreatingChanged)
    Q_PROPERTY(QUuid focusToken READ focusToken NOTIFY focusTokenChanged)

public:
    // Capitalised, as QML sees only such values (PanelState.HeaderMode.EditStart).
    enum class Mode { Main, NewTask, Hidden };
    Q_ENUM(Mode)
    enum class HeaderMode { Normal, ConfirmDiscard, EditStart };
    Q_ENUM(HeaderMode)

    // draftStart starts at the clock's current time.
    explicit PanelState(const Clock& clock, QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    HeaderMode headerMode() const { return m_headerMode; }
    QDateTime draftStart() const { return m_draftStart; }
    QString query() const { return m_query; }
    qint64 selection() const { return m_selection; }
    QString newTaskName() const { return m_newTaskName; }
    const std::optional<QString>& newTaskListId() const { return m_newTaskListId; }
    bool isCreating() const { return m_isCreating; }
    const std::optional<QString>& createError() const { return m_createError; }
    QUuid focusToken() const { return m_focusToken; }

    void setMode(Mode mode);
    void setHeaderMode(HeaderMode mode);
    void setDraftStart(const QDateTime& start);
    // A real edit of the search text returns the selection to the first selectable row.
    void setQuery(const QString& query);
    void setSelection(qint64 selection);
    void setNewTaskName(const QString& name);
    void setNewTaskListId(const std::optional<QString>& listId);
    void setIsCreating(bool creating);
    void setCreateError(const std::optional<QString>& error);
    void requestFocus();

    // Every opening of the panel starts from a clean search on the main page (or on a fresh new-task page).
    void prepareForOpen(bool newTask, const std::optional<QString>& defaultListId);
    // The create row and Ctrl+N: the new-task page with that name; a list chosen earlier stays chosen.
    void beginNewTask(const QString& name, const std::optional<QString>& defaultListId);

signals:
    void modeChanged();
    void headerModeChanged();
    void draftStartChanged();
    void queryChanged();
    void selectionChanged();
    void newTaskNameChanged();
    void newTaskListIdChanged();
    void isCreatingChanged();
    void createErrorChanged();
    void focusTokenChanged();

private:
    Mode m_mode = Mode::Main;
    HeaderMode m_headerMode = HeaderMode::Normal;
    QDateTime m_draftStart;
    QString m_query;
    qint64 m_selection = 0;
    QString m_newTaskName;
    std::optional<QString> m_newTaskListId;
    bool m_isCreating = false;
    std::optional<QString> m_createError;
    QUuid m_focusToken = QUuid::createUuid();
};

} // namespace tavril
