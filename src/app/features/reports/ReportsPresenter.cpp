#include "features/reports/ReportsPresenter.h"

#include "features/reports/EntryEditorPresenter.h"
#include "features/reports/charts/ClientFilter.h"
#include "reports/CSVExporter.h"
#include "reports/DurationFormat.h"
#include "reports/ReportBuilder.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"

#include "storage/FileAccess.h"
#include <QDir>
#include <QFileInfo>

namespace tavril {
namespace {

constexpr std::array<ClientLevel, 3> levels{ClientLevel::space, ClientLevel::folder, ClientLevel::list};

} // namespace

ReportsPresenter::ReportsPresenter(ReportsContext context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_rows(this) {
    // The legend asks; the window owns the selection and hands it back with the next update.
    connect(&m_clients, &ClientBreakdownPresenter::selectionRequested, this,
            [this](const std::optional<QString>& key) { setSelectedClient(key); });
    const QDateTime now = m_context.tracker.now();
    const Calendar calendar = m_context.calendar();
    // The last seven calendar days, today included.
    m_customStart = calendar.startOfDate(calendar.dateOf(now).addDays(-6));
    m_customEnd = now;

    TimeTracker& tracker = m_context.tracker;
    connect(&tracker, &TimeTracker::revisionChanged, this, [this] {
        m_stale = true;
        m_rowsDirty = true;
        if (m_active) {
            refresh();
        }
    });
    connect(&tracker, &TimeTracker::currentChanged, this, [this] {
        m_stale = true;
        m_rowsDirty = true;
        if (m_active) {
            refresh();
        }
    });
    connect(&tracker, &TimeTracker::nowChanged, this, &ReportsPresenter::onTick);
    connect(&m_context.settings, &AppSettings::clientLevelChanged, this, [this] {
        emit levelChanged();
        m_stale = true;
        m_rowsDirty = true;
        if (m_active) {
            refresh();
        }
    });
    refresh();
}

ReportsPresenter::~ReportsPresenter() {
    delete m_editor.data();
}

QStringList ReportsPresenter::periodLabels() const {
    QStringList labels;
    for (ReportPeriod period : allReportPeriods) {
        labels.append(label(period));
    }
    return labels;
}

void ReportsPresenter::setPeriodIndex(int index) {
    if (index >= 0 && index < static_cast<int>(allReportPeriods.size())) {
        setPeriod(allReportPeriods.at(static_cast<std::size_t>(index)));
    }
}

void ReportsPresenter::setPeriod(ReportPeriod period) {
    if (period == m_period) {
        return;
    }
    m_period = period;
    emit periodChanged();
    setSelectedClient(std::nullopt);
    refresh();
}

void ReportsPresenter::setCustomRange(const QDateTime& start, const QDateTime& end) {
    if (start == m_customStart && end == m_customEnd) {
        return;
    }
    m_customStart = start;
    m_customEnd = end;
    emit customRangeChanged();
    if (isCustom()) {
        refresh();
    }
}

QDate ReportsPresenter::customStartDate() const {
    return m_context.calendar().dateOf(m_customStart);
}

QDate ReportsPresenter::customEndDate() const {
    return m_context.calendar().dateOf(m_customEnd);
}

void ReportsPresenter::setCustomStartDate(QDate date) {
    if (date.isValid()) {
        setCustomRange(m_context.calendar().startOfDate(date), m_customEnd);
    }
}

void ReportsPresenter::setCustomEndDate(QDate date) {
    if (date.isValid()) {
        setCustomRange(m_customStart, m_context.calendar().startOfDate(date));
    }
}

QStringList ReportsPresenter::levelLabels() const {
    QStringList labels;
    for (ClientLevel level : levels) {
        labels.append(label(level));
    }
    return labels;
}

int ReportsPresenter::levelIndex() const {
    return static_cast<int>(std::find(levels.begin(), levels.end(), m_context.settings.clientLevel()) -
                            levels.begin());
}

void ReportsPresenter::setLevelIndex(int index) {
    if (index >= 0 && index < static_cast<int>(levels.size())) {
        // The application's own setting: every view that follows it changes with it.
        m_context.settings.setClientLevel(levels.at(static_cast<std::size_t>(index)));
    }
}

DateInterval ReportsPresenter::interval() const {
    const Calendar calendar = m_context.calendar();
    if (const std::optional<DateInterval> whole =
            tavril::interval(m_period, m_context.tracker.now(), calendar)) {
        return *whole;
    }
    // Both chosen days whole, in whichever order they were picked; the end is exclusive.
    const QDateTime& lo = std::min(m_customStart, m_customEnd);
    const QDateTime& hi = std::max(m_customStart, m_customEnd);
    return {calendar.startOfDay(lo), calendar.startOfNextDay(hi)};
}

QList<TimeEntry> ReportsPresenter::filteredEntries() const {
    return ClientFilter::entriesOfClient(m_report, m_selectedClient, m_context.settings.clientLevel());
}

QList<ReportSlice> ReportsPresenter::taskSlices() const {
    return ClientFilter::tasksOfClient(m_report, m_selectedClient, m_context.settings.clientLevel(),
                                       m_context.tracker.runningNow(), m_context.calendar());
}

QString ReportsPresenter::clientsTitle() const {
    const ClientLevel level = m_context.settings.clientLevel();
    return level == ClientLevel::folder ? QStringLiteral("Clientes") : label(level) + QLatin1Char('s');
}

bool ReportsPresenter::showsDailyChart() const {
    return m_showsDaily;
}

QString ReportsPresenter::clientCardTitle() const {
    const ClientLevel level = m_context.settings.clientLevel();
    return QStringLiteral("Por ") +
           (level == ClientLevel::folder ? QStringLiteral("cliente") : label(level).toLower());
}

QString ReportsPresenter::taskCardTitle() const {
    return m_taskCardTitle;
}

std::optional<QString> ReportsPresenter::selectedClientName() const {
    return ClientFilter::clientName(m_report, m_selectedClient);
}

void ReportsPresenter::setSelectedClient(std::optional<QString> key) {
    if (key == m_selectedClient) {
        return;
    }
    m_selectedClient = std::move(key);
    emit selectionChanged();
    m_stale = true;
    m_rowsDirty = true;
    refresh();
}

void ReportsPresenter::toggleClient(const QString& key) {
    setSelectedClient(m_selectedClient == key ? std::nullopt : std::optional<QString>(key));
}

void ReportsPresenter::onTick() {
    if (!m_active) {
        return;
    }
    // Without a running entry a tick changes nothing, unless the period itself moved (a new day).
    if (m_stale || m_context.tracker.isRunning() || interval() != m_builtInterval) {
        refresh();
    }
}

void ReportsPresenter::setActive(bool active) {
    if (active == m_active) {
        return;
    }
    m_active = active;
    if (m_editorOpen) {
        m_editor->setShown(m_active);
    }
    emit activeChanged();
    if (m_active) {
        refresh();
    }
}

void ReportsPresenter::refresh() {
    // What the running entry counts up to (also after the wall clock was set back while it ran); the
    // period itself follows the wall clock (interval()).
    const QDateTime now = m_context.tracker.runningNow();
    const Calendar calendar = m_context.calendar();
    const ClientLevel level = m_context.settings.clientLevel();
    m_builtInterval = interval();
    const EntryStore& store = m_context.tracker.store();
    m_report = ReportBuilder::build(m_reportCache, store.changeCount(), store.entries(), m_builtInterval,
                                    level, now, calendar);
    m_stale = false;

    const QString total = DurationFormat::shortText(m_report.total);
    const QString average = DurationFormat::shortText(m_report.averagePerActiveDay());
    const QString clients = QString::number(m_report.byClient.size());
    const QString tasks = QString::number(m_report.byTask.size());
    const std::optional<QString> clientName = selectedClientName();
    const QString taskTitle =
        clientName ? QStringLiteral("Tareas · ") + *clientName : QStringLiteral("Tareas");
    const bool daily = m_builtInterval.start.secsTo(m_builtInterval.end) > dailyChartMinimumSeconds;
    const QString fileName =
        QStringLiteral("Tavrilon ") + calendar.dateOf(m_builtInterval.start).toString(u"yyyy-MM-dd") +
        QStringLiteral(" a ") + calendar.dateOf(m_builtInterval.end.addSecs(-1)).toString(u"yyyy-MM-dd") +
        QStringLiteral(".csv");
    const bool figuresMoved = total != m_totalText || average != m_averageText || clients != m_clientsText ||
                              tasks != m_tasksText || taskTitle != m_taskCardTitle || daily != m_showsDaily ||
                              fileName != m_fileName || (m_total == 0) != (m_report.total == 0);
    m_totalText = total;
    m_averageText = average;
    m_clientsText = clients;
    m_tasksText = tasks;
    m_taskCardTitle = taskTitle;
    m_showsDaily = daily;
    m_fileName = fileName;
    m_total = m_report.total;

    // A tick that only moved the clock changes the running rows and their days, nothing else: the rest of
    // the list is not built again (over a year of entries that is most of a refresh's work).
    const RowsKey rowsKey{m_builtInterval, level, m_selectedClient, store.changeCount()};
    if (m_rowsDirty || rowsKey != m_rowsKey) {
        QList<const TimeEntry*> shown;
        shown.reserve(m_report.entries.size());
        for (const TimeEntry& entry : m_report.entries) {
            if (!m_selectedClient || entry.task.location.clientKey(level) == *m_selectedClient) {
                shown.append(&entry);
            }
        }
        QList<LiveEntry> live;
        QList<EntryRow> rows = entryRows(shown, level, now, calendar, &live);
        m_rows.setRows(std::move(rows), std::move(live));
        m_rowsKey = rowsKey;
        m_rowsDirty = false;
    } else {
        m_rows.advance(now);
    }
    m_clients.update(m_report, m_selectedClient);
    m_tasks.update(m_report, store.changeCount(), m_selectedClient, level, now, calendar);
    // The daily card is shown for long periods only; a hidden card does no work.
    if (daily) {
        m_daily.update(m_report, calendar);
    }

    if (figuresMoved) {
        emit figuresChanged();
    }
    emit refreshed();
}

std::optional<TimeEntry> ReportsPresenter::storedEntry(const QString& entryId) const {
    const QUuid id(entryId);
    for (const TimeEntry& entry : m_report.entries) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

void ReportsPresenter::addEntry() {
    openEditor(std::nullopt);
}

void ReportsPresenter::editEntry(const QString& entryId) {
    if (std::optional<TimeEntry> entry = storedEntry(entryId)) {
        openEditor(std::move(entry));
    }
}

void ReportsPresenter::openEditor(std::optional<TimeEntry> target) {
    if (m_editorOpen) {
        return;
    }
    if (m_editor) {
        delete m_editor.data();
    }
    m_editor = new EntryEditorPresenter(m_context, std::move(target), this);
    connect(m_editor, &EntryEditorPresenter::finished, this, &ReportsPresenter::closeEditor);
    m_editor->setShown(m_active);
    m_editorOpen = true;
    emit editorChanged();
}

void ReportsPresenter::closeEditor() {
    if (!m_editorOpen) {
        return;
    }
    m_editorOpen = false;
    m_editor->setShown(false);
    // Deleted later: the sheet may still be delivering the click that closed it.
    m_editor->deleteLater();
    emit editorChanged();
}

void ReportsPresenter::deleteEntry(const QString& entryId) {
    if (const std::optional<TimeEntry> entry = storedEntry(entryId)) {
        m_context.tracker.deleteEntry(*entry);
    }
}

void ReportsPresenter::openTask(const QString& entryId) {
    if (const std::optional<TimeEntry> entry = storedEntry(entryId)) {
        emit openTaskRequested(entry->task);
    }
}

QString ReportsPresenter::proposedFileName() const {
    return m_fileName;
}

QString ReportsPresenter::exportFolder() const {
    // Without a documents folder (no user-dirs.dirs, or it was removed) Qt still names ~/Documents; a
    // dialog proposing a file in a folder that is not there fails when accepted.
    if (!m_context.documentsFolder.isEmpty() && QFileInfo(m_context.documentsFolder).isDir()) {
        return m_context.documentsFolder;
    }
    return QDir::homePath();
}

void ReportsPresenter::chooseExportFile() {
    refresh();
    emit exportFileWanted(exportFolder(), proposedFileName());
}

bool ReportsPresenter::exportToPath(const QString& path) {
    // The figures as of the click, not of the last tick.
    refresh();
    const QString text =
        QChar(0xFEFF) + CSVExporter::csv(filteredEntries(), m_context.settings.clientLevel(),
                                         m_context.tracker.runningNow(), m_context.calendar().timeZone);
    // Written aside and moved into place, so a failure (a full disk among them) never leaves a cut or empty
    // file behind and an existing file stays as it was; what is not a regular file (a link, a device, a
    // pipe, a folder) is never written through nor replaced.
    if (const std::optional<QString> error = replaceFileAtomically(path, text.toUtf8())) {
        setExportError(QStringLiteral("No se pudo exportar el CSV: ") + *error);
        return false;
    }
    setExportError(QString());
    return true;
}

QString ReportsPresenter::localeName() const {
    return m_context.calendar().locale.value_or(QLocale()).name();
}

void ReportsPresenter::dismissExportError() {
    setExportError(QString());
}

void ReportsPresenter::setExportError(const QString& text) {
    if (text != m_exportError) {
        m_exportError = text;
        emit exportErrorChanged();
    }
}

} // namespace tavril
