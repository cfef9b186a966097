/*
 * Holds the panel's shared state and announces each value when it really changes. The setters
 * compare first, so writing back the value already held emits nothing, and they store before they
 * emit, so a slot reads the new value. The two methods that open a page go through these setters
 * and ask for the focus last, when the page and its fields are in place.
 */
#include "features/panel/PanelState.h"

namespace tavril {

PanelState::PanelState(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_draftStart(clock.now()) {}

void PanelState::setMode(Mode mode) {
    if (m_mode != mode) {
        m_mode = mode;
        emit modeChanged();
    }
}

void PanelState::setHeaderMode(HeaderMode mode) {
    if (m_headerMode != mode) {
        m_headerMode = mode;
        emit headerModeChanged();
    }
}

void PanelState::setDraftStart(const QDateTime& start) {
    if (m_draftStart != start) {
        m_draftStart = start;
        emit draftStartChanged();
    }
}

void PanelState::setQuery(const QString& query) {
    if (m_query == query) {
        return;
    }
    m_query = query;
    // Emitted before the selection is reset, so a slot run directly by this signal still reads the
    // old selection.
    emit queryChanged();
    setSelection(0);
}

void PanelState::setSelection(qint64 selection) {
    if (m_selection != selection) {
        m_selection = selection;
        emit selectionChanged();
    }
}

void PanelState::setNewTaskName(const QString& name) {
    if (m_newTaskName != name) {
        m_newTaskName = name;
        emit newTaskNameChanged();
    }
}

void PanelState::setNewTaskListId(const std::optional<QString>& listId) {
    if (m_newTaskListId != listId) {
        m_newTaskListId = listId;
        emit newTaskListIdChanged();
    }
}

void PanelState::setIsCreating(bool creating) {
    if (m_isCreating != creating) {
        m_isCreating = creating;
        emit isCreatingChanged();
    }
}

void PanelState::setCreateError(const std::optional<QString>& error) {
    if (m_createError != error) {
        m_createError = error;
        emit createErrorChanged();
    }
}

void PanelState::requestFocus() {
    // A fresh id each time makes a repeated request a change as well, so there is no comparison
    // here.
    m_focusToken = QUuid::createUuid();
    emit focusTokenChanged();
}

void PanelState::prepareForOpen(bool newTask, const std::optional<QString>& defaultListId) {
    setQuery(QString());
    // Needed besides setQuery, which returns early when the search was already empty and would
    // leave a selection of, say, 5.
    setSelection(0);
    setCreateError(std::nullopt);
    setIsCreating(false);
    setMode(newTask ? Mode::NewTask : Mode::Main);
    setHeaderMode(HeaderMode::Normal);
    // Opening on the main page leaves the name and the list of an earlier new task untouched.
    if (newTask) {
        setNewTaskName(QString());
        setNewTaskListId(defaultListId);
    }
    requestFocus();
}

// The search text, the selection and the header mode stay as they are, unlike in prepareForOpen.
void PanelState::beginNewTask(const QString& name, const std::optional<QString>& defaultListId) {
    setNewTaskName(name);
    if (!m_newTaskListId) {
        setNewTaskListId(defaultListId);
    }
    setCreateError(std::nullopt);
    setMode(Mode::NewTask);
    requestFocus();
}

} // namespace tavril
