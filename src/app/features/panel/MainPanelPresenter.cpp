/*
 * Keeps the panel's main page in step with the services and turns keys and clicks into actions. A
 * service signal leads to rebuildRows, which only marks the rows stale while the page is hidden;
 * otherwise updateRows takes a snapshot of the inputs, builds the rows and hands them to the row
 * model, which works out the smallest change for the view. The selection lives in the panel state
 * and counts selectable rows, so m_selectable translates it into a row position. Actions change a
 * service or the state, and their signals bring the rows up to date again.
 */
#include "features/panel/MainPanelPresenter.h"

#include "features/panel/PanelState.h"
#include "features/panel/PanelTaskSource.h"
#include "models/DueLabel.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/HiddenTasksService.h"
#include "services/TimeTracker.h"

#include <QMetaObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

namespace tavril {

namespace {

// Shared by the row's info button and Ctrl+I, so both act on the same tasks. A task from another
// source qualifies as soon as it carries a url.
bool opensInClickUp(const TaskRef& task) {
    return task.source == TaskSource::clickup || task.url.has_value();
}

} // namespace

// --- rows model

PickerRowModel::PickerRowModel(MainPanelPresenter& presenter, QObject* parent)
    : QAbstractListModel(parent)
    , m_presenter(presenter) {}

// Counts m_shown and not the presenter's rows: while reset() works the two differ, and the view
// must see the count that the insert and remove signals have announced so far. The list is flat,
// so a valid parent has no children.
int PickerRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

QHash<int, QByteArray> PickerRowModel::roleNames() const {
    return {
        {kindRole, "kind"},
        {rowIdRole, "rowId"},
        {titleRole, "title"},
        {clientNameRole, "clientName"},
        {clientKeyRole, "clientKey"},
        {dueTextRole, "dueText"},
        {dueUrgencyRole, "dueUrgency"},
        {selectedRole, "selected"},
        {isCurrentRole, "isCurrent"},
        {isHiddenRole, "isHidden"},
        {actionsRole, "actions"},
        {selectableIndexRole, "selectableIndex"},
        {presenterRole, "presenter"},
    };
}

// Names and kinds come from m_shown, but selection and selectable index are looked up in the
// presenter by row position. The two agree once reset() has copied the presenter's rows, which is
// why it ends by refreshing every row.
QVariant PickerRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const int rowIndex = index.row();
    const PickerRow& row = m_shown.at(rowIndex);
    const PickerRow::Task* task = row.asTask();
    const PanelContext& context = m_presenter.m_context;
    switch (role) {
    case kindRole:
        return row.asHeader() ? QStringLiteral("header")
               : task         ? QStringLiteral("task")
                              : QStringLiteral("create");
    case rowIdRole:
        return row.id();
    case titleRole:
        if (row.asHeader()) {
            return row.asHeader()->title;
        }
        if (task) {
            return task->task.name;
        }
        // Neither a header nor a task, so this is the create row and asCreate() can be used
        // without a check.
        return row.asCreate()->name.isEmpty()
                   ? QStringLiteral("Nueva tarea…")
                   : QStringLiteral("Crear «") + row.asCreate()->name + QStringLiteral("»");
    case clientNameRole:
        return task ? task->task.location.clientName(context.settings.clientLevel()) : QString();
    case clientKeyRole:
        return task ? task->task.location.clientKey(context.settings.clientLevel()) : QString();
    case dueTextRole:
    case dueUrgencyRole: {
        // Worked out from the clock at each read and not stored. The view sees a newer label only
        // after dataChanged is emitted for the row, which refreshTimeKeys takes care of.
        const std::optional<DueLabel> label =
            task ? DueLabel::make(task->task, context.clock.now(), context.calendar()) : std::nullopt;
        if (role == dueTextRole) {
            return label ? label->text.toUpper() : QString();
        }
        return label ? static_cast<int>(label->urgency) : -1;
    }
    case selectedRole:
        return m_presenter.isRowSelected(rowIndex);
    case isCurrentRole:
        return task && m_presenter.isRunning(task->task.id);
    case isHiddenRole:
        return task && m_presenter.isHiddenToday(task->task.id);
    case actionsRole: {
        QVariantList actions;
        if (task) {
            // Only the symbol and the help text go to the view. A button is run by its position in
            // this list, which comes back as the actionIndex of runRowAction.
            for (const RowAction& action : m_presenter.rowActions(task->task)) {
                actions.append(QVariantMap{{QStringLiteral("symbol"), action.symbol},
                                           {QStringLiteral("help"), action.help}});
            }
        }
        return actions;
    }
    case selectableIndexRole:
        return static_cast<int>(m_presenter.selectable().indexOf(rowIndex));
    case presenterRole:
        return QVariant::fromValue(&m_presenter);
    default:
        return {};
    }
}

void PickerRowModel::reset(bool animate) {
    const QList<PickerRow>& target = m_presenter.rows();
    if (!animate) {
        beginResetModel();
        m_shown = target;
        endResetModel();
        return;
    }
    QSet<QString> oldIds;
    QSet<QString> newIds;
    for (const PickerRow& row : m_shown) {
        oldIds.insert(row.id());
    }
    for (const PickerRow& row : target) {
        newIds.insert(row.id());
    }
    // The rows present on both sides, in the old and in the new order. Going from A B C to A C D
    // keeps A C in both, so B is removed and D inserted; going to C A gives A C against C A, which
    // needs a reset.
    QStringList keptBefore;
    QStringList keptAfter;
    for (const PickerRow& row : m_shown) {
        if (newIds.contains(row.id())) {
            keptBefore.append(row.id());
        }
    }
    for (const PickerRow& row : target) {
        if (oldIds.contains(row.id())) {
            keptAfter.append(row.id());
        }
    }
    // A repeated id makes its set smaller than its list. Rows are matched by id alone, so with
    // duplicates the single removals and insertions could not arrive at the target.
    const bool uniqueIds = oldIds.size() == m_shown.size() && newIds.size() == target.size();
    // With no row staying, the list would empty itself before refilling, and its removal animation then
    // never ends (the gone rows stay drawn over the new ones): a reset draws the new rows at once.
    if (!uniqueIds || keptBefore != keptAfter || keptBefore.isEmpty()) {
        beginResetModel();
        m_shown = target;
        endResetModel();
        return;
    }
    // From the end backwards, so that a removal does not shift the rows still to be checked.
    for (qsizetype i = m_shown.size() - 1; i >= 0; --i) {
        if (!newIds.contains(m_shown.at(i).id())) {
            beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
            m_shown.removeAt(i);
            endRemoveRows();
        }
    }
    // From the front forwards: when i is reached, positions 0 to i - 1 already hold the target's
    // ids, so i is the new row's final place and never lies past the end.
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (!oldIds.contains(target.at(i).id())) {
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
            m_shown.insert(i, target.at(i));
            endInsertRows();
        }
    }
    // The rows that stayed may read differently (selection, marks, texts).
    m_shown = target;
    refresh(0, static_cast<int>(m_shown.size()) - 1);
}

// Both ends are included. Callers pass size - 1 as last, so an empty list arrives as 0 and -1 and
// emits nothing. No roles are named, which makes the view read all of them again.
void PickerRowModel::refresh(int first, int last) {
    if (first <= last && last < rowCount()) {
        emit dataChanged(index(first), index(last));
    }
}

// --- presenter

MainPanelPresenter::MainPanelPresenter(PanelContext context, QObject* parent)
    : MainPanelPresenter(std::move(context), Start::shown, parent) {}

// m_context is declared ahead of the members built from it, so it is filled before they use it;
// moving it below them would break that. The row model gets a reference to a presenter still under
// construction and may only store it here.
MainPanelPresenter::MainPanelPresenter(PanelContext context, Start start, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_rowModel(*this)
    , m_header(m_context)
    , m_footer(m_context)
    , m_switcher(m_context)
    , m_newTask(m_context.tracker, m_context.settings, m_context.accounts,
                NewTaskServices::of(m_context.repo))
    , m_hiddenTasks(
          m_context.tracker, m_context.hidden, m_context.settings,
          [repo = &m_context.repo] { return repo->tasks(); }, m_context.clock, m_context.calendar) {
    connect(&m_switcher, &AccountSwitcherPresenter::selected, this, &MainPanelPresenter::switchAccount);
    // Runs inside the signal when sender and presenter share a thread, despite its name. One
    // change may announce itself through several of these signals; updateRows compares the inputs,
    // so the repeats do not build the rows again.
    const auto rebuildLater = [this] { rebuild(); };
    connect(&m_context.tracker, &TimeTracker::currentChanged, this, rebuildLater);
    connect(&m_context.tracker, &TimeTracker::revisionChanged, this, rebuildLater);
    connect(&m_context.tracker, &TimeTracker::nowChanged, this, &MainPanelPresenter::onTick);
    connect(&m_context.repo, &PanelTaskSource::changed, this, rebuildLater);
    connect(&m_context.hidden, &HiddenTasksService::stateChanged, this, rebuildLater);
    connect(&m_context.accounts, &AccountStore::accountsChanged, this, rebuildLater);
    connect(&m_context.accounts, &AccountStore::activeIdChanged, this, rebuildLater);
    connect(&m_context.settings, &AppSettings::clientLevelChanged, this, rebuildLater);
    // The query is announced before the rows are rebuilt, so the field and its clear button
    // already show the new text when the list changes.
    connect(&m_context.model, &PanelState::queryChanged, this, [this] {
        emit queryChanged();
        rebuild();
    });
    // The placeholder reads both the number of accounts and the active one's name, so either
    // signal may change it.
    connect(&m_context.accounts, &AccountStore::accountsChanged, this,
            &MainPanelPresenter::placeholderChanged);
    connect(&m_context.accounts, &AccountStore::activeIdChanged, this,
            &MainPanelPresenter::placeholderChanged);
    connect(&m_context.model, &PanelState::selectionChanged, this, &MainPanelPresenter::onSelectionChanged);
    // A new focus token asks for the focus one turn of the event loop later, once the page is on screen.
    // Only the main page's search field: the other pages take the focus themselves.
    connect(&m_context.model, &PanelState::focusTokenChanged, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The page is looked at when the queued call runs, not when the token changed, so
                // a page switch made in between counts.
                if (onMainPage()) {
                    emit searchFocusRequested(true);
                }
            },
            Qt::QueuedConnection);
    });
    // The search field holds the focus only in the Normal header mode. Any other mode makes it
    // give up the focus, and returning to Normal asks for it back at once.
    connect(&m_context.model, &PanelState::headerModeChanged, this, [this] {
        emit searchFocusRequested(m_context.model.headerMode() == PanelState::HeaderMode::Normal);
    });
    connect(&m_context.model, &PanelState::modeChanged, this, &MainPanelPresenter::pageChanged);
    m_shownSelection = m_context.model.selection();
    connectPages();
    // Has to come before rebuild(): once hidden, that call only sets m_stale and the first showing
    // builds the rows. The other way round they would be built at once.
    if (start == Start::hidden) {
        setShown(false);
    }
    rebuild();
}

void MainPanelPresenter::connectPages() {
    PanelState& model = m_context.model;
    // The new-task page keeps its fields in step with the model's: every way into the page (the create row,
    // Ctrl+N, "Nueva tarea…") fills the model and hands out a new focus token, which fills the page.
    connect(&model, &PanelState::focusTokenChanged, this, [this] {
        if (onNewTaskPage()) {
            m_newTask.prepare(m_context.model.newTaskName(), m_context.model.newTaskListId());
        }
    });
    // These connections and the ones back from the page form a loop for the name and the list. It
    // ends only if a setter that is given the value it already holds emits nothing.
    connect(&model, &PanelState::newTaskNameChanged, this,
            [this] { m_newTask.setNewTaskName(m_context.model.newTaskName()); });
    connect(&model, &PanelState::newTaskListIdChanged, this,
            [this] { m_newTask.setNewTaskListId(m_context.model.newTaskListId()); });
    connect(&m_newTask, &NewTaskPage::newTaskNameChanged, this,
            [this] { m_context.model.setNewTaskName(m_newTask.newTaskName()); });
    connect(&m_newTask, &NewTaskPage::newTaskListIdChanged, this,
            [this] { m_context.model.setNewTaskListId(m_newTask.newTaskListId()); });
    connect(&m_newTask, &NewTaskPage::isCreatingChanged, this,
            [this] { m_context.model.setIsCreating(m_newTask.isCreating()); });
    connect(&m_newTask, &NewTaskPage::createErrorChanged, this,
            [this] { m_context.model.setCreateError(m_newTask.createError()); });
    connect(&m_context.repo, &PanelTaskSource::changed, &m_newTask, &NewTaskPage::listsChanged);
    connect(&m_context.repo, &PanelTaskSource::changed, &m_hiddenTasks, &HiddenTasksPage::tasksChanged);

    connect(&m_newTask, &NewTaskPage::backRequested, this, &MainPanelPresenter::backToMain);
    connect(&m_newTask, &NewTaskPage::closeRequested, this, &MainPanelPresenter::closeRequested);
    connect(&m_hiddenTasks, &HiddenTasksPage::backRequested, this, &MainPanelPresenter::backToMain);
    connect(&m_hiddenTasks, &HiddenTasksPage::closeRequested, this, &MainPanelPresenter::closeRequested);
    connect(&m_hiddenTasks, &HiddenTasksPage::openTaskRequested, this,
            &MainPanelPresenter::openTaskRequested);
    connect(&m_header, &CurrentTaskHeaderPresenter::openTaskRequested, this,
            &MainPanelPresenter::openTaskRequested);
    connect(&m_header, &CurrentTaskHeaderPresenter::completeCurrentRequested, this,
            &MainPanelPresenter::completeCurrentRequested);
    connect(&m_header, &CurrentTaskHeaderPresenter::discardCurrentRequested, this,
            &MainPanelPresenter::discardCurrentRequested);
    connect(&m_footer, &PanelFooterPresenter::reportsRequested, this, &MainPanelPresenter::reportsRequested);
    connect(&m_footer, &PanelFooterPresenter::settingsRequested, this,
            &MainPanelPresenter::settingsRequested);
    // The connections carry later changes only, so what the model already holds is copied once by
    // hand.
    m_newTask.setNewTaskName(model.newTaskName());
    m_newTask.setNewTaskListId(model.newTaskListId());
}

// The mode goes first because the focus handlers look at the current page: with the new-task page
// still set, a new token would fill its fields again instead of giving the search field the focus.
void MainPanelPresenter::backToMain() {
    m_context.model.setMode(PanelState::Mode::Main);
    m_context.model.requestFocus();
}

QString MainPanelPresenter::query() const {
    return m_context.model.query();
}

void MainPanelPresenter::setQuery(const QString& query) {
    m_context.model.setQuery(query);
}

QString MainPanelPresenter::placeholder() const {
    const QList<ClickUpAccount>& accounts = m_context.accounts.accounts();
    const auto active = m_context.accounts.active();
    // The account is named only when there are at least two to tell apart and one is active. With
    // two accounts and "Casa" active the text reads "Buscar o crear en Casa…".
    if (accounts.size() < 2 || !active) {
        return QStringLiteral("Buscar o crear tarea…");
    }
    return QStringLiteral("Buscar o crear en ") + active->name + QStringLiteral("…");
}

// The snapshot that updateRows compares with the last one to decide whether to build. Whatever the
// rows come to depend on must be added here and be compared by PanelRows::sameRows, or its changes
// will not reach the list.
PanelRows::Inputs MainPanelPresenter::inputs() const {
    PanelRows::Inputs in;
    if (const auto& current = m_context.tracker.current()) {
        in.runningTaskId = current->task.id;
    }
    in.tasks = m_context.repo.tasks();
    in.tasksRevision = m_context.repo.tasksRevision();
    in.completedAt = m_context.repo.completedAt();
    in.recentWork = m_context.tracker.recentWork(PanelRows::recentWorkLimit);
    in.accounts = m_context.accounts.accounts();
    in.active = m_context.accounts.active();
    in.level = m_context.settings.clientLevel();
    in.query = m_context.model.query();
    in.hiddenIds = m_context.hidden.state().hiddenIds(m_context.clock.now(), m_context.calendar());
    return in;
}

void MainPanelPresenter::rebuild() {
    rebuildRows(true);
}

void MainPanelPresenter::setShown(bool shown) {
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    m_header.setLive(shown);
    m_footer.setLive(shown);
    m_switcher.setLive(shown);
    m_hiddenTasks.setLive(shown);
    // If no signal arrived while hidden, m_stale is still false and the rows stay as they are.
    if (shown && m_stale) {
        rebuildRows(false);
    }
}

void MainPanelPresenter::prepare() {
    if (m_shown) {
        return;
    }
    // Calls updateRows directly, since rebuildRows would stop at the hidden check.
    updateRows(false);
    // The rows are built, but the clock moves on: the showing still brings what reads it up to date.
    m_stale = true;
    // The footer's total walks the whole history the first time it is asked; the tracker keeps what it found.
    m_context.tracker.todayTotal();
}

// However many changes arrive while hidden, they cost one flag, and setShown builds once for all
// of them.
void MainPanelPresenter::rebuildRows(bool animate) {
    if (!m_shown) {
        m_stale = true;
        return;
    }
    m_stale = false;
    updateRows(animate);
}

// Ends in one of three ways: same inputs on the same day redraw only the changed due chips, a
// build that gives equal rows redraws them all in place, and different rows go through the model's
// reset.
void MainPanelPresenter::updateRows(bool animate) {
    const Calendar calendar = m_context.calendar();
    const QDateTime now = m_context.clock.now();
    PanelRows::Inputs in = inputs();
    // The repository and the tracker announce far more than the rows read (a refresh reports each of its
    // steps, and a failing one its error): rows built from the same inputs on the same day would be the
    // same rows, so only what reads the clock is brought up to date.
    if (m_builtInputs && PanelRows::sameRows(*m_builtInputs, in) && calendar.dateOf(now) == m_builtDay) {
        refreshTimeKeys(now, calendar);
        return;
    }
    ++m_buildCount;
    m_builtDay = calendar.dateOf(now);
    QList<PickerRow> rows = PanelRows::build(in, m_search);
    // Moved only after build() has read it, since the move may leave `in` empty.
    m_builtInputs = std::move(in);
    QStringList timeKeys;
    timeKeys.reserve(rows.size());
    for (const PickerRow& row : rows) {
        timeKeys.append(timeKey(row, now, calendar));
    }
    if (rows == m_rows) {
        // Same rows: only what depends on the time (due chips, hidden marks) may read differently.
        m_timeKeys = std::move(timeKeys);
        m_rowModel.refresh(0, static_cast<int>(m_rows.size()) - 1);
        return;
    }
    m_rows = std::move(rows);
    m_timeKeys = std::move(timeKeys);
    // Maps a selection to a row position. With a header followed by two tasks, where only the
    // tasks are selectable, it holds 1 and 2, so selection 1 means row 2.
    m_selectable.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).isSelectable()) {
            m_selectable.append(i);
        }
    }
    // Rows, positions and shown selection must all be new before the reset, because the view calls
    // data() during it and that reads them. The previous m_shownSelection counted positions in the
    // old list.
    m_shownSelection = m_context.model.selection();
    m_rowModel.reset(animate);
}

// Two equal keys mean the chip looks the same. A text "mañana" with urgency 2 gives "mañana|2"; a
// row without a task or a due label gives an empty key.
QString MainPanelPresenter::timeKey(const PickerRow& row, const QDateTime& now, const Calendar& calendar) {
    const PickerRow::Task* task = row.asTask();
    if (!task) {
        return {};
    }
    const std::optional<DueLabel> label = DueLabel::make(task->task, now, calendar);
    return label ? label->text + QLatin1Char('|') + QString::number(static_cast<int>(label->urgency))
                 : QString();
}

void MainPanelPresenter::onTick() {
    if (!m_shown) {
        m_stale = true;
        return;
    }
    // Which tasks are listed and hidden changes with the day; within a day a second only moves due chips,
    // and only the rows whose chip reads differently are redrawn.
    const Calendar calendar = m_context.calendar();
    const QDateTime now = m_context.clock.now();
    // The new day also makes updateRows build although the inputs may be equal, since it compares
    // m_builtDay as well.
    if (calendar.dateOf(now) != m_builtDay) {
        rebuildRows(true);
        return;
    }
    refreshTimeKeys(now, calendar);
}

// m_timeKeys holds one key per row, in the order of m_rows. The new key is stored along with the
// redraw; otherwise every later tick would find the same difference and redraw the row again.
void MainPanelPresenter::refreshTimeKeys(const QDateTime& now, const Calendar& calendar) {
    for (int i = 0; i < m_rows.size() && i < m_timeKeys.size(); ++i) {
        QString key = timeKey(m_rows.at(i), now, calendar);
        if (key != m_timeKeys.at(i)) {
            m_timeKeys[i] = std::move(key);
            m_rowModel.refresh(i, i);
        }
    }
}

// Returns a copy, so callers can go on using the row after their action has rebuilt m_rows.
std::optional<PickerRow> MainPanelPresenter::selectedRow() const {
    const qint64 selection = m_context.model.selection();
    if (selection < 0 || selection >= m_selectable.size()) {
        return std::nullopt;
    }
    const int position = m_selectable.at(selection);
    if (position < 0 || position >= m_rows.size()) {
        return std::nullopt;
    }
    return m_rows.at(position);
}

bool MainPanelPresenter::isRowSelected(int row) const {
    const qint64 selection = m_context.model.selection();
    return selection >= 0 && selection < m_selectable.size() && m_selectable.at(selection) == row;
}

bool MainPanelPresenter::isHiddenToday(const QString& taskId) const {
    return m_context.hidden.state().isHidden(taskId, m_context.clock.now(), m_context.calendar());
}

bool MainPanelPresenter::isRunning(const QString& taskId) const {
    const auto& current = m_context.tracker.current();
    return current && current->task.id == taskId;
}

// The order is what runRowAction counts on: the info button, if offered, is 0 and the eye is 1;
// without it the eye is 0. Each action holds its own copy of the task but points to this
// presenter, so it must not outlive it.
QList<RowAction> MainPanelPresenter::rowActions(const TaskRef& task) {
    QList<RowAction> actions;
    if (opensInClickUp(task)) {
        actions.append({QStringLiteral("info-lg"), QStringLiteral("Ver la tarea en ClickUp (Ctrl+I)"),
                        [this, task] { emit openTaskRequested(task); }});
    }
    if (isHiddenToday(task.id)) {
        actions.append({QStringLiteral("eye"), QStringLiteral("Volver a mostrar hoy (Ctrl+H)"),
                        [this, task] { unhide(task); }});
    } else {
        // Counted now, while the task is still listed, because hide() expects the number from
        // before the row goes.
        const int count = static_cast<int>(m_selectable.size());
        actions.append({QStringLiteral("eye-slash"), QStringLiteral("Ocultar hoy (Ctrl+H)"),
                        [this, task, count] { hide(task, count); }});
    }
    return actions;
}

// The repository is asked for a project even when nothing is running, with an empty task. None is
// returned when it has no default either.
std::optional<QString> MainPanelPresenter::defaultListId() const {
    std::optional<TaskRef> running;
    if (const auto& current = m_context.tracker.current()) {
        running = current->task;
    }
    if (const auto list = m_context.repo.project(running)) {
        return list->id;
    }
    if (const auto list = m_context.repo.defaultProject()) {
        return list->id;
    }
    return std::nullopt;
}

// The model already holds the new selection when this runs, so the old one is remembered in
// m_shownSelection. With m_selectable 1, 2, 4, going from 0 to 2 redraws rows 1 and 4: one loses
// the mark, the other gains it.
void MainPanelPresenter::onSelectionChanged() {
    const qint64 old = m_shownSelection;
    m_shownSelection = m_context.model.selection();
    for (const qint64 selection : {old, m_shownSelection}) {
        if (selection >= 0 && selection < m_selectable.size()) {
            const int row = m_selectable.at(selection);
            m_rowModel.refresh(row, row);
        }
    }
}

// Only the key is held back while the header is in another mode; a click goes to activate()
// directly.
void MainPanelPresenter::returnPressed() {
    if (m_context.model.headerMode() != PanelState::HeaderMode::Normal) {
        return;
    }
    activate();
}

void MainPanelPresenter::activate() {
    const std::optional<PickerRow> row = selectedRow();
    if (!row || row->asHeader()) {
        return;
    }
    // The create row opens the new-task page and leaves the panel open; a task row closes it.
    if (const PickerRow::Create* create = row->asCreate()) {
        m_context.model.beginNewTask(create->name, defaultListId());
        return;
    }
    const TaskRef task = row->asTask()->task;
    // The running task is not started again; choosing it just closes the panel.
    if (!isRunning(task.id)) {
        startTask(task);
    }
    emit closeRequested();
}

void MainPanelPresenter::startTask(const TaskRef& task) {
    m_context.tracker.start(task, EntryOrigin::menuBar, ChangeCause::local, m_context.clock.now());
}

// Stops at both ends and does not wrap: with five selectable rows, selection 3 and step 4 give 7,
// held to 4. An empty list must return first, as its last index of -1 would be an invalid upper
// bound for the clamp.
void MainPanelPresenter::move(int step) {
    if (m_selectable.isEmpty()) {
        return;
    }
    const qint64 last = m_selectable.size() - 1;
    const qint64 selection = std::clamp<qint64>(m_context.model.selection() + step, 0, last);
    m_context.model.setSelection(selection);
    // For the first selectable row the list goes to its very top, so a header above it comes into
    // view too.
    emit scrollToRow(selection == 0 ? 0 : m_selectable.at(selection));
}

void MainPanelPresenter::escapePressed() {
    emit closeRequested();
}

void MainPanelPresenter::clearQuery() {
    m_context.model.setQuery(QString());
}

void MainPanelPresenter::pointerMoved(int selectableIndex, qreal globalX, qreal globalY) {
    const QPointF point(globalX, globalY);
    const bool moved = !m_lastPointer || *m_lastPointer != point;
    // Stored even when the index is out of range, so a later event at the same point does not pass
    // for a move. The very first event has nothing to compare with and counts as one.
    m_lastPointer = point;
    if (moved && selectableIndex >= 0 && selectableIndex < m_selectable.size()) {
        m_context.model.setSelection(selectableIndex);
    }
}

void MainPanelPresenter::clickRow(int selectableIndex) {
    if (selectableIndex < 0 || selectableIndex >= m_selectable.size()) {
        return;
    }
    // Set first, because activate() takes its row from the model's selection.
    m_context.model.setSelection(selectableIndex);
    activate();
}

// Takes a position in m_rows, headers included, unlike clickRow, which counts selectable rows
// only. The actions are worked out afresh, and this local list keeps the chosen one alive while it
// runs, even if it rebuilds the rows.
void MainPanelPresenter::runRowAction(int row, int actionIndex) {
    if (row < 0 || row >= m_rows.size() || !m_rows.at(row).asTask()) {
        return;
    }
    const QList<RowAction> actions = rowActions(m_rows.at(row).asTask()->task);
    if (actionIndex >= 0 && actionIndex < actions.size() && actions.at(actionIndex).action) {
        actions.at(actionIndex).action();
    }
}

// The search text goes where the create row passes its name, so what was typed carries over to the
// new task.
void MainPanelPresenter::newTaskShortcut() {
    m_context.model.beginNewTask(m_context.model.query(), defaultListId());
}

void MainPanelPresenter::stopShortcut() {
    m_context.tracker.stop(m_context.clock.now(), ChangeCause::local);
}

void MainPanelPresenter::reportsShortcut() {
    emit reportsRequested();
}

void MainPanelPresenter::settingsShortcut() {
    emit settingsRequested();
}

void MainPanelPresenter::hideShortcut() {
    const std::optional<PickerRow> row = selectedRow();
    if (!row || !row->asTask()) {
        return;
    }
    // The key does what the selected row's eye button does: a task found by search that is hidden today
    // shows again, so the keyboard reaches both buttons' actions.
    if (isHiddenToday(row->asTask()->task.id)) {
        unhide(row->asTask()->task);
        return;
    }
    hide(row->asTask()->task, static_cast<int>(m_selectable.size()));
}

void MainPanelPresenter::infoShortcut() {
    const std::optional<PickerRow> row = selectedRow();
    if (!row || !row->asTask() || !opensInClickUp(row->asTask()->task)) {
        return;
    }
    emit openTaskRequested(row->asTask()->task);
}

void MainPanelPresenter::accountShortcut(int number) {
    const QList<ClickUpAccount>& accounts = m_context.accounts.accounts();
    // Positions count from 1, so 2 picks index 1; with two accounts, 3 does nothing.
    if (number < 1 || number > 9 || number > accounts.size()) {
        return;
    }
    switchAccount(accounts.at(number - 1).id);
}

// Choosing the active account again returns early and keeps the selection and the new task's list.
// Otherwise the account is set first, so that rebuild() reads it, and the scroll comes last, when
// the rows are the new account's.
void MainPanelPresenter::switchAccount(const QString& id) {
    const auto active = m_context.accounts.active();
    if (active && active->id == id) {
        return;
    }
    m_context.accounts.setActive(id);
    m_context.model.setSelection(0);
    m_context.model.setNewTaskListId(std::nullopt);
    rebuild();
    if (!m_rows.isEmpty()) {
        emit scrollToRow(0);
    }
}

// selectableCount is the number before hiding, so count - 2 is the last index once one row has
// gone. Of five rows, hiding index 4 selects 3, while hiding index 1 stays at 1, now the next
// task; with a single row, -1 is raised to 0. The old selection is read before hiding, which may
// already rebuild the rows.
void MainPanelPresenter::hide(const TaskRef& task, int selectableCount) {
    const qint64 old = m_context.model.selection();
    m_context.hidden.hide(task);
    m_context.model.setSelection(std::max<qint64>(0, std::min<qint64>(old, selectableCount - 2)));
}

void MainPanelPresenter::unhide(const TaskRef& task) {
    m_context.hidden.unhide(task.id);
}

} // namespace tavril
