#pragma once

#include "features/panel/CurrentTaskHeaderPresenter.h"
#include "features/panel/HiddenTasksPage.h"
#include "features/panel/NewTaskPage.h"
#include "features/panel/PanelContext.h"
#include "features/panel/PanelFooterPresenter.h"
#include "features/panel/PanelRows.h"
#include "features/panel/PanelState.h"
#include "features/panel/PickerRow.h"
#include "features/panel/RowAction.h"
#include "models/TaskRef.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavril {

class MainPanelPresenter;

// The task list's rows as the view draws them; a row's texts, marks and buttons come from the presenter.
class PickerRowModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the panel")
public:
    enum Role {
        kindRole = Qt::UserRole + 1, // "header", "task", "create"
        rowIdRole,
        titleRole, // header title; task name; create label
        clientNameRole,
        clientKeyRole,
        dueTextRole,    // upper case; empty without a due date
        dueUrgencyRole, // DueLabel::Urgency as a number, -1 without a due date
        selectedRole,
        isCurrentRole,
        isHiddenRole,
        actionsRole,         // list of {symbol, help}
        selectableIndexRole, // -1 for titles
        presenterRole,       // the page's presenter, for the rows' actions
    };

    explicit PickerRowModel(MainPanelPresenter& presenter, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the shown rows to the presenter's rows. Rows that went away are removed and new ones inserted
    // one by one, so the list can animate them (hiding a task, showing it again); when the rows that stay
    // changed their order it falls back to a whole reset.
    // `animate` false replaces the rows at once (the panel is coming on screen).
    void reset(bool animate = true);
    void refresh(int first, int last);

private:
    MainPanelPresenter& m_presenter;
    QList<PickerRow> m_shown;
};

// The panel's main page: the search field, the task list with its keyboard selection and the keys that act
// on it, with the header, footer and environment switcher beside it. Every text, condition and action of the
// page is here; the view lays them out.
class MainPanelPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel")
    Q_PROPERTY(tavril::PanelState* model READ model CONSTANT)
    Q_PROPERTY(tavril::PickerRowModel* rows READ rowModel CONSTANT)
    Q_PROPERTY(tavril::CurrentTaskHeaderPresenter* header READ header CONSTANT)
    Q_PROPERTY(tavril::PanelFooterPresenter* footer READ footer CONSTANT)
    Q_PROPERTY(tavril::AccountSwitcherPresenter* switcher READ switcher CONSTANT)
    Q_PROPERTY(tavril::NewTaskPage* newTaskPage READ newTaskPage CONSTANT)
    Q_PROPERTY(tavril::HiddenTasksPage* hiddenTasksPage READ hiddenTasksPage CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY placeholderChanged)
    Q_PROPERTY(bool clearVisible READ clearVisible NOTIFY queryChanged)
    Q_PROPERTY(bool onMainPage READ onMainPage NOTIFY pageChanged)
    Q_PROPERTY(bool onNewTaskPage READ onNewTaskPage NOTIFY pageChanged)
    Q_PROPERTY(bool onHiddenPage READ onHiddenPage NOTIFY pageChanged)
    Q_PROPERTY(QString newTaskShortcutText READ newTaskShortcutText CONSTANT)

public:
    // Whether the page starts on screen (it works out its rows at once) or off it (nothing until shown).
    enum class Start { shown, hidden };

    explicit MainPanelPresenter(PanelContext context, QObject* parent = nullptr);
    MainPanelPresenter(PanelContext context, Start start, QObject* parent = nullptr);

    PanelState* model() const { return &m_context.model; }
    PickerRowModel* rowModel() { return &m_rowModel; }
    CurrentTaskHeaderPresenter* header() { return &m_header; }
    PanelFooterPresenter* footer() { return &m_footer; }
    AccountSwitcherPresenter* switcher() { return &m_switcher; }
    NewTaskPage* newTaskPage() { return &m_newTask; }
    HiddenTasksPage* hiddenTasksPage() { return &m_hiddenTasks; }

    QString query() const;
    void setQuery(const QString& query);
    QString placeholder() const;
    bool clearVisible() const { return !query().isEmpty(); }
    QString newTaskShortcutText() const { return QStringLiteral("Ctrl+N"); }
    bool onMainPage() const { return m_context.model.mode() == PanelState::Mode::Main; }
    bool onNewTaskPage() const { return m_context.model.mode() == PanelState::Mode::NewTask; }
    bool onHiddenPage() const { return m_context.model.mode() == PanelState::Mode::Hidden; }
    // The other pages' way back to the task picker.
    Q_INVOKABLE void backToMain();

    // The rows as last built, and the positions of the selectable ones.
    const QList<PickerRow>& rows() const { return m_rows; }
    const QList<int>& selectable() const { return m_selectable; }
    // The row the selection designates; none when it is out of bounds.
    std::optional<PickerRow> selectedRow() const;
    bool isRowSelected(int row) const;
    bool isHiddenToday(const QString& taskId) const;
    bool isRunning(const QString& taskId) const;
    // The buttons a selected task row offers.
    QList<RowAction> rowActions(const TaskRef& task);
    // The list a new task starts in: the running task's list, else the default one.
    std::optional<QString> defaultListId() const;

    // Builds the rows from the services again (done on every change the page follows while shown).
    Q_INVOKABLE void rebuild();
    // The panel came on screen or went off it. Hidden, nothing is worked out (rows, clock, totals); shown,
    // everything catches up at once, without animating what changed meanwhile.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // Works out, while hidden and nobody waits, what the next showing reads from the whole history and task
    // list (the rows, the day's total), so the click that opens the panel only brings them up to date. Once,
    // not again until shown: a later change is caught up as it would have been.
    void prepare();
    // How many times the rows were worked out from the services.
    int buildCount() const { return m_buildCount; }

    // Keys of the search field.
    Q_INVOKABLE void returnPressed();
    Q_INVOKABLE void move(int step);
    Q_INVOKABLE void escapePressed();
    Q_INVOKABLE void clearQuery();

    // The pointer over a selectable row, at a global position: the selection follows only a real move of
    // the pointer, not rows sliding under a still pointer.
    Q_INVOKABLE void pointerMoved(int selectableIndex, qreal globalX, qreal globalY);
    Q_INVOKABLE void clickRow(int selectableIndex);
    Q_INVOKABLE void runRowAction(int row, int actionIndex);

    // The shortcut layer (Ctrl in place of the original Command).
    Q_INVOKABLE void newTaskShortcut();
    Q_INVOKABLE void stopShortcut();
    Q_INVOKABLE void reportsShortcut();
    Q_INVOKABLE void settingsShortcut();
    Q_INVOKABLE void hideShortcut();
    Q_INVOKABLE void infoShortcut();
    // Ctrl+1 to Ctrl+9: the environment at that position, counted from 1.
    Q_INVOKABLE void accountShortcut(int number);

    // Acts on the selected row: Return and a click.
    void activate();
    void switchAccount(const QString& id);
    void hide(const TaskRef& task, int selectableCount);
    void unhide(const TaskRef& task);

signals:
    void queryChanged();
    void placeholderChanged();
    void pageChanged();
    // The list should bring this row into view (least scrolling).
    void scrollToRow(int row);
    // The search field should take (true) or give up (false) the keyboard focus.
    void searchFocusRequested(bool focused);

    // What the panel's pages ask of the panel's owner, who connects them: each page's own requests come out
    // here too. Nobody connected, nothing happens.
    void closeRequested();
    void reportsRequested();
    void settingsRequested();
    // A task opened where it lives (ClickUp); the panel is to close.
    void openTaskRequested(const tavril::TaskRef& task);
    void completeCurrentRequested();
    void discardCurrentRequested();

private:
    friend class PickerRowModel;
    void onSelectionChanged();
    void onTick();
    void rebuildRows(bool animate);
    // Brings the rows up to date with the services, shown or not.
    void updateRows(bool animate);
    // Redraws the rows whose due chip reads differently at `now`.
    void refreshTimeKeys(const QDateTime& now, const Calendar& calendar);
    // What a task row shows that moves with the time alone (its due chip).
    static QString timeKey(const PickerRow& row, const QDateTime& now, const Calendar& calendar);
    void startTask(const TaskRef& task);
    PanelRows::Inputs inputs() const;
    void connectPages();

    PanelContext m_context;
    PickerRowModel m_rowModel;
    CurrentTaskHeaderPresenter m_header;
    PanelFooterPresenter m_footer;
    AccountSwitcherPresenter m_switcher;
    NewTaskPage m_newTask;
    HiddenTasksPage m_hiddenTasks;
    QList<PickerRow> m_rows;
    QList<int> m_selectable;
    qint64 m_shownSelection = 0;
    QStringList m_timeKeys;
    QDate m_builtDay;
    bool m_shown = true;
    bool m_stale = false;
    int m_buildCount = 0;
    // What the rows were last built from; none before the first build.
    std::optional<PanelRows::Inputs> m_builtInputs;
    // The search's foldings of the task source's tasks, kept from keystroke to keystroke.
    TaskSearch::Cache m_search;
    std::optional<QPointF> m_lastPointer;
};

} // namespace tavril
