#pragma once

#include "features/reports/EntryEditorPresenter.h"
#include "features/reports/EntryRowsModel.h"
#include "features/reports/ReportsContext.h"
#include "features/reports/charts/ClientBreakdownPresenter.h"
#include "features/reports/charts/DailyChartPresenter.h"
#include "features/reports/charts/TaskBreakdownPresenter.h"
#include "models/TaskRef.h"
#include "reports/Report.h"
#include "reports/ReportBuilder.h"
#include "reports/ReportPeriod.h"
#include "time/Calendar.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavril {

// The reports window: the chosen period and client level, the report of every stored entry over it, the
// tiles, the card titles, the entry rows, the selected client, the entry editor and the CSV export. Every
// text and condition of the window comes from here; the view only lays them out.
//
// The report is rebuilt when the entries, the level or the period change, and on the tracker's tick while
// the window is shown and the tick can change anything (an entry runs, or the day turned). A hidden window
// does no work. Models are updated in place, so a tick only touches the rows whose figures moved.
class ReportsPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the reports window")

    Q_PROPERTY(QStringList periodLabels READ periodLabels CONSTANT)
    Q_PROPERTY(int periodIndex READ periodIndex WRITE setPeriodIndex NOTIFY periodChanged)
    Q_PROPERTY(bool isCustom READ isCustom NOTIFY periodChanged)
    Q_PROPERTY(QDateTime customStartDate READ customStartDay NOTIFY customRangeChanged)
    Q_PROPERTY(QDateTime customEndDate READ customEndDay NOTIFY customRangeChanged)
    Q_PROPERTY(QStringList levelLabels READ levelLabels CONSTANT)
    Q_PROPERTY(int levelIndex READ levelIndex WRITE setLevelIndex NOTIFY levelChanged)

    Q_PROPERTY(QString totalText READ totalText NOTIFY figuresChanged)
    Q_PROPERTY(QString averageText READ averageText NOTIFY figuresChanged)
    Q_PROPERTY(QString clientsTitle READ clientsTitle NOTIFY levelChanged)
    Q_PROPERTY(QString clientsText READ clientsText NOTIFY figuresChanged)
    Q_PROPERTY(QString tasksText READ tasksText NOTIFY figuresChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY figuresChanged)
    Q_PROPERTY(bool showsDailyChart READ showsDailyChart NOTIFY figuresChanged)
    Q_PROPERTY(QString clientCardTitle READ clientCardTitle NOTIFY levelChanged)
    Q_PROPERTY(QString taskCardTitle READ taskCardTitle NOTIFY figuresChanged)

    Q_PROPERTY(QString selectedClient READ selectedClientText NOTIFY selectionChanged)
    Q_PROPERTY(tavril::EntryRowsModel* entries READ entries CONSTANT)
    Q_PROPERTY(tavril::EntryEditorPresenter* editor READ lastEditor NOTIFY editorChanged)
    Q_PROPERTY(bool editorOpen READ isEditorOpen NOTIFY editorChanged)
    Q_PROPERTY(tavril::ClientBreakdownPresenter* clients READ clients CONSTANT)
    Q_PROPERTY(tavril::TaskBreakdownPresenter* tasks READ tasks CONSTANT)
    Q_PROPERTY(tavril::DailyChartPresenter* daily READ daily CONSTANT)

    Q_PROPERTY(QString exportError READ exportError NOTIFY exportErrorChanged)
    Q_PROPERTY(QString proposedFileName READ proposedFileName NOTIFY figuresChanged)
    Q_PROPERTY(QString localeName READ localeName CONSTANT)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    // A single day never shows the daily chart; anything strictly longer than a day and a half does.
    static constexpr qint64 dailyChartMinimumSeconds = 129600;

    explicit ReportsPresenter(ReportsContext context, QObject* parent = nullptr);
    ~ReportsPresenter() override;

    QStringList periodLabels() const;
    int periodIndex() const { return static_cast<int>(m_period); }
    void setPeriodIndex(int index);
    ReportPeriod period() const { return m_period; }
    void setPeriod(ReportPeriod period);
    bool isCustom() const { return m_period == ReportPeriod::custom; }

    QDateTime customStart() const { return m_customStart; }
    QDateTime customEnd() const { return m_customEnd; }
    void setCustomRange(const QDateTime& start, const QDateTime& end);
    QDate customStartDate() const;
    QDate customEndDate() const;
    // The date pickers: only the day counts, the interval takes whole days. To QML a day is its local
    // midnight (its date object), read back by its local date.
    QDateTime customStartDay() const { return QDateTime(customStartDate(), QTime(0, 0)); }
    QDateTime customEndDay() const { return QDateTime(customEndDate(), QTime(0, 0)); }
    void setCustomStartDate(QDate date);
    void setCustomEndDate(QDate date);
    Q_INVOKABLE void pickCustomStart(const QDateTime& day) { setCustomStartDate(day.toLocalTime().date()); }
    Q_INVOKABLE void pickCustomEnd(const QDateTime& day) { setCustomEndDate(day.toLocalTime().date()); }

    QStringList levelLabels() const;
    int levelIndex() const;
    void setLevelIndex(int index);

    // The period being reported and its figures, as of the last refresh.
    DateInterval interval() const;
    const Report& report() const { return m_report; }
    // The task slices of the task card: the whole period's, or the selected client's with shares of the
    // whole period's total.
    QList<ReportSlice> taskSlices() const;
    // The report's entries, narrowed to the selected client.
    QList<TimeEntry> filteredEntries() const;

    QString totalText() const { return m_totalText; }
    QString averageText() const { return m_averageText; }
    QString clientsTitle() const;
    QString clientsText() const { return m_clientsText; }
    QString tasksText() const { return m_tasksText; }
    bool isEmpty() const { return m_report.total == 0; }
    bool showsDailyChart() const;
    QString clientCardTitle() const;
    QString taskCardTitle() const;

    const std::optional<QString>& selectedClient() const { return m_selectedClient; }
    QString selectedClientText() const { return m_selectedClient.value_or(QString()); }
    void setSelectedClient(std::optional<QString> key);
    // The legend's click: selects the client, or clears the selection when it is already selected.
    Q_INVOKABLE void toggleClient(const QString& key);
    // The selected client's name in the report; none when nothing is selected or no client has the key.
    std::optional<QString> selectedClientName() const;

    EntryRowsModel* entries() { return &m_rows; }
    ClientBreakdownPresenter* clients() { return &m_clients; }
    TaskBreakdownPresenter* tasks() { return &m_tasks; }
    DailyChartPresenter* daily() { return &m_daily; }

    // The editor sheet: open for a new entry or an existing one, null while closed.
    EntryEditorPresenter* editor() const { return m_editorOpen ? m_editor.data() : nullptr; }
    bool isEditorOpen() const { return m_editorOpen; }
    // For the sheet: the editor stays readable while its sheet goes away, so no binding sees it vanish.
    EntryEditorPresenter* lastEditor() const { return m_editor.data(); }
    Q_INVOKABLE void addEntry();
    Q_INVOKABLE void editEntry(const QString& entryId);
    Q_INVOKABLE void deleteEntry(const QString& entryId);
    Q_INVOKABLE void openTask(const QString& entryId);
    Q_INVOKABLE void closeEditor();

    // "Tavrilon 2025-03-03 a 2025-03-09.csv": the whole period's first and last day.
    QString proposedFileName() const;
    // Where the save dialog starts: the documents folder when it exists, else the home folder.
    QString exportFolder() const;
    // "Exportar CSV": the figures as of the click, then the window asks where to save them (a save dialog
    // in the documents folder with the proposed name).
    Q_INVOKABLE void chooseExportFile();
    // Writes the period's entries (the selected client's) as CSV to the chosen file, all or nothing. On
    // failure the window shows "No se pudo exportar el CSV: " and the reason; false then.
    bool exportToPath(const QString& path);
    QString exportError() const { return m_exportError; }
    Q_INVOKABLE void dismissExportError();

    // The calendar's locale, for the date pickers' month names and first weekday.
    QString localeName() const;

    bool isActive() const { return m_active; }
    // Whether the window is on screen; only then does the tick rebuild anything.
    void setActive(bool active);

    // Rebuilds the report and every figure from the stored entries now.
    Q_INVOKABLE void refresh();

signals:
    // The task of an entry is to open in ClickUp (or at its own address).
    void openTaskRequested(const tavril::TaskRef& task);
    void periodChanged();
    void customRangeChanged();
    void levelChanged();
    void figuresChanged();
    void selectionChanged();
    void editorChanged();
    void exportErrorChanged();
    void exportFileWanted(const QString& folder, const QString& fileName);
    void activeChanged();
    // After every rebuild, for the chart cards.
    void refreshed();

private:
    void onTick();
    std::optional<TimeEntry> storedEntry(const QString& entryId) const;
    void openEditor(std::optional<TimeEntry> target);
    void setExportError(const QString& text);

    ReportsContext m_context;
    ReportPeriod m_period = ReportPeriod::thisWeek;
    QDateTime m_customStart;
    QDateTime m_customEnd;
    std::optional<QString> m_selectedClient;
    Report m_report;
    // What the builder read off the stored entries, kept while the store's change count stays.
    ReportBuilder::Cache m_reportCache;
    DateInterval m_builtInterval;
    EntryRowsModel m_rows;
    ClientBreakdownPresenter m_clients;
    TaskBreakdownPresenter m_tasks;
    DailyChartPresenter m_daily;
    QPointer<EntryEditorPresenter> m_editor;
    bool m_editorOpen = false;
    QString m_exportError;
    bool m_active = false;
    bool m_stale = true;
    // The entry rows need building anew (not only their running times moved).
    bool m_rowsDirty = true;
    struct RowsKey {
        DateInterval interval;
        ClientLevel level = ClientLevel::folder;
        std::optional<QString> client;
        // The store's changeCount(), which guards every cache of the entries (the report's, the tracker's).
        std::optional<quint64> changes;
        bool operator==(const RowsKey&) const = default;
    };
    RowsKey m_rowsKey;

    QString m_totalText;
    QString m_averageText;
    QString m_clientsText;
    QString m_tasksText;
    QString m_taskCardTitle;
    bool m_showsDaily = false;
    QString m_fileName;
    double m_total = -1;
};

} // namespace tavril
