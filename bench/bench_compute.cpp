// The computations the panel and the reports window repeat while the user watches: the search runs on
// every keystroke, the report is rebuilt every second while the window is open. Each has a floor: the
// least work of the same shape (one plain pass over the same data), measured in the same run. The reports
// window's whole refresh is measured against the report alone: it aims at 3 times BM_ReportBuild or less.

#include "features/reports/ReportsPresenter.h"
#include "models/TaskLocation.h"
#include "models/TaskRef.h"
#include "models/TimeEntry.h"
#include "reports/CSVExporter.h"
#include "reports/ReportBuilder.h"
#include "search/TaskSearch.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"
#include "storage/EntryStore.h"
#include "time/Calendar.h"
#include "time/Clock.h"
#include "time/Scheduler.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <random>

using namespace tavril;

namespace {

const QTimeZone madrid("Europe/Madrid");

// A workspace of 8 spaces, 5 folders each and 4 lists per folder, with Spanish names.
struct Workspace {
    QList<TaskLocation> lists;

    Workspace() {
        const QStringList spaces{"Clientes",  "Producción",    "Diseño",          "Administración",
                                 "Marketing", "Investigación", "Soporte técnico", "Operaciones"};
        const QStringList folders{"Álvarez e Hijos",      "Cerámicas Núñez",  "Logística Ibérica",
                                  "Óptica Peña",          "Fundación Aragón", "Bodegas Muñoz",
                                  "Ayuntamiento de León", "Clínica Díaz"};
        const QStringList lists{"Sprint", "Mantenimiento", "Campaña otoño", "Facturación"};
        for (int s = 0; s < spaces.size(); ++s) {
            for (int f = 0; f < 5; ++f) {
                for (int l = 0; l < lists.size(); ++l) {
                    TaskLocation location;
                    location.spaceId = QStringLiteral("sp%1").arg(s);
                    location.spaceName = spaces[s];
                    location.folderId = QStringLiteral("fo%1-%2").arg(s).arg(f);
                    location.folderName = folders[(s + f) % folders.size()] + QStringLiteral(" %1").arg(f);
                    location.listId = QStringLiteral("li%1-%2-%3").arg(s).arg(f).arg(l);
                    location.listName = lists[l];
                    this->lists.append(location);
                }
            }
        }
    }
};

// A copy with its own characters, as each task read from ClickUp's JSON has.
QString ownCopy(const QString& text) {
    return QString(text.constData(), text.size());
}

TaskLocation ownCopy(const TaskLocation& location) {
    TaskLocation copy;
    for (auto [from, to] :
         {std::pair{&location.spaceId, &copy.spaceId}, std::pair{&location.spaceName, &copy.spaceName},
          std::pair{&location.folderId, &copy.folderId}, std::pair{&location.folderName, &copy.folderName},
          std::pair{&location.listId, &copy.listId}, std::pair{&location.listName, &copy.listName}}) {
        if (*from) {
            *to = ownCopy(**from);
        }
    }
    return copy;
}

QList<TaskRef> makeTasks(int count) {
    static const Workspace workspace;
    const QStringList actions{"Revisión",    "Diseño",       "Reunión",    "Migración",
                              "Presupuesto", "Análisis",     "Corrección", "Facturación",
                              "Auditoría",   "Optimización", "Redacción",  "Preparación"};
    const QStringList objects{"de la página de inicio",
                              "del catálogo de otoño",
                              "con el cliente",
                              "del informe trimestral",
                              "de la campaña de Navidad",
                              "del módulo de pagos",
                              "de contraseñas y accesos",
                              "del diseño gráfico",
                              "de la aplicación móvil",
                              "del plan de comunicación",
                              "de nóminas",
                              "de la web pública"};
    std::mt19937 random(20250101);
    QList<TaskRef> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        TaskRef task;
        task.id = QStringLiteral("86c%1").arg(i, 6, 36, QChar(u'0'));
        task.name = actions[random() % actions.size()] + u' ' + objects[random() % objects.size()] +
                    QStringLiteral(" #%1").arg(i);
        task.source = TaskSource::clickup;
        task.location = ownCopy(workspace.lists[random() % workspace.lists.size()]);
        tasks.append(task);
    }
    return tasks;
}

// Entries through 2025 in Madrid, in start order as the store keeps them: working-day spans of 5 minutes
// to 3 hours, some running past midnight, the last one still running.
QList<TimeEntry> makeEntries(int count) {
    const QList<TaskRef> tasks = makeTasks(400);
    std::mt19937 random(42);
    QList<TimeEntry> entries;
    entries.reserve(count);
    const QDateTime yearStart = QDateTime(QDate(2025, 1, 1), QTime(8, 0), madrid).toUTC();
    const double step = 365.0 * 86400.0 / count;
    for (int i = 0; i < count; ++i) {
        TimeEntry entry;
        entry.id = QUuid::createUuid();
        // Read back from the store, every entry holds its own copy of its task's texts.
        entry.task = tasks[random() % tasks.size()];
        entry.task.id = ownCopy(entry.task.id);
        entry.task.name = ownCopy(entry.task.name);
        entry.task.location = ownCopy(entry.task.location);
        entry.start = yearStart.addSecs(qint64(i * step));
        entry.end = entry.start.addSecs(300 + random() % (3 * 3600));
        entry.origin = EntryOrigin::menuBar;
        if (random() % 10 == 0) {
            entry.note = QStringLiteral("Llamada; revisar \"presupuesto\"");
        }
        entries.append(entry);
    }
    entries.last().end.reset();
    return entries;
}

const QString query = QStringLiteral("revisión cliente");
const QStringList recent{"86c000001", "86c000002", "86c00000a", "86c00000b", "86c00000c"};

void BM_TaskSearch(benchmark::State& state) {
    const QList<TaskRef> tasks = makeTasks(int(state.range(0)));
    // The panel's own cache, over a list whose revision stays while the user types.
    TaskSearch::Cache cache;
    for (auto _ : state) {
        const QList<TaskRef> found =
            TaskSearch::search(cache, 1, query, tasks, ClientLevel::folder, recent, 40);
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_TaskSearch)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_TaskSearchFloor(benchmark::State& state) {
    const QList<TaskRef> tasks = makeTasks(int(state.range(0)));
    QStringList folded;
    for (const TaskRef& task : tasks) {
        folded.append(TaskSearch::normalize(task.name));
    }
    const QString foldedQuery = TaskSearch::normalize(query);
    for (auto _ : state) {
        int hits = 0;
        for (const QString& name : folded) {
            hits += name.contains(foldedQuery) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_TaskSearchFloor)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A task list as a refresh leaves it: every text its own copy, nothing seen before by the search.
QList<TaskRef> freshCopy(const QList<TaskRef>& tasks) {
    QList<TaskRef> copy;
    copy.reserve(tasks.size());
    for (const TaskRef& task : tasks) {
        TaskRef fresh = task;
        fresh.id = ownCopy(task.id);
        fresh.name = ownCopy(task.name);
        fresh.location = ownCopy(task.location);
        copy.append(fresh);
    }
    return copy;
}

void BM_TaskSearchCold(benchmark::State& state) {
    const QList<TaskRef> tasks = makeTasks(int(state.range(0)));
    QList<TaskRef> fresh;
    TaskSearch::Cache cache;
    quint64 revision = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The last list goes away untimed, as a refresh replaces it; the new one comes under a new revision.
        fresh = freshCopy(tasks);
        ++revision;
        state.ResumeTiming();
        const QList<TaskRef> found =
            TaskSearch::search(cache, revision, query, fresh, ClientLevel::folder, recent, 40);
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_TaskSearchCold)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The cold floor folds every name as well, since a fresh list has none folded yet.
void BM_TaskSearchColdFloor(benchmark::State& state) {
    const QList<TaskRef> tasks = makeTasks(int(state.range(0)));
    QList<TaskRef> fresh;
    for (auto _ : state) {
        state.PauseTiming();
        fresh = freshCopy(tasks);
        state.ResumeTiming();
        const QString foldedQuery = TaskSearch::normalize(query);
        int hits = 0;
        for (const TaskRef& task : fresh) {
            hits += TaskSearch::normalize(task.name).contains(foldedQuery) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_TaskSearchColdFloor)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct Year {
    Calendar calendar = Calendar::fixed("Europe/Madrid");
    DateInterval interval{QDateTime(QDate(2025, 1, 1), QTime(0, 0), madrid).toUTC(),
                          QDateTime(QDate(2026, 1, 1), QTime(0, 0), madrid).toUTC()};
    QDateTime now = QDateTime(QDate(2025, 12, 31), QTime(18, 0), madrid).toUTC();
};

void BM_ReportBuild(benchmark::State& state) {
    const QList<TimeEntry> entries = makeEntries(int(state.range(0)));
    const Year year;
    // The reports window's own cache, over a store whose change count stays.
    ReportBuilder::Cache cache;
    for (auto _ : state) {
        const Report report = ReportBuilder::build(cache, 1, entries, year.interval, ClientLevel::folder,
                                                   year.now, year.calendar);
        benchmark::DoNotOptimize(report.total);
    }
}
BENCHMARK(BM_ReportBuild)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A fresh entry list each time, as after a reload: nothing of the last build can be reused.
void BM_ReportBuildCold(benchmark::State& state) {
    const QList<TimeEntry> entries = makeEntries(int(state.range(0)));
    const Year year;
    QList<TimeEntry> fresh;
    ReportBuilder::Cache cache;
    quint64 revision = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The last list goes away untimed; the new one comes under a new revision.
        ++revision;
        fresh.clear();
        fresh.reserve(entries.size());
        for (const TimeEntry& entry : entries) {
            TimeEntry copy = entry;
            copy.task.id = ownCopy(entry.task.id);
            copy.task.name = ownCopy(entry.task.name);
            copy.task.location = ownCopy(entry.task.location);
            fresh.append(copy);
        }
        state.ResumeTiming();
        const Report report = ReportBuilder::build(cache, revision, fresh, year.interval, ClientLevel::folder,
                                                   year.now, year.calendar);
        benchmark::DoNotOptimize(report.total);
    }
}
BENCHMARK(BM_ReportBuildCold)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_ReportFloor(benchmark::State& state) {
    const QList<TimeEntry> entries = makeEntries(int(state.range(0)));
    const Year year;
    for (auto _ : state) {
        double total = 0;
        for (const TimeEntry& entry : entries) {
            total += entry.seconds(year.interval, year.now);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReportFloor)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The clock and the tracker's one-second tick, both moved by hand.
struct HandClock final : Clock {
    QDateTime at;
    QDateTime now() const override { return at; }
    std::chrono::milliseconds monotonic() const override {
        return std::chrono::milliseconds(at.toMSecsSinceEpoch());
    }
};

struct HandTimer final : TimerHandle {
    void cancel() override {}
    bool isActive() const override { return true; }
};

struct HandScheduler final : Scheduler {
    std::function<void()> tick;
    std::unique_ptr<TimerHandle> repeat(Milliseconds, Milliseconds, std::function<void()> action) override {
        tick = std::move(action);
        return std::make_unique<HandTimer>();
    }
    std::unique_ptr<TimerHandle> after(Milliseconds, std::function<void()>) override {
        return std::make_unique<HandTimer>();
    }
    void post(std::function<void()>) override {}
};

// One second of an open reports window over a custom range of a whole year: the tracker ticks, the running
// entry's time moves, and the window rebuilds its report, tiles, ring, tasks, daily buckets and entry rows.
void BM_ReportsRefresh(benchmark::State& state) {
    const Year year;
    HandClock clock;
    clock.at = year.now;
    HandScheduler scheduler;
    InMemoryEntryStore store(makeEntries(int(state.range(0))));
    const Calendar calendar = year.calendar;
    TimeTracker tracker(store, clock, scheduler, [calendar] { return calendar; });
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    AppSettings settings(defaults);
    ReportsPresenter presenter(ReportsContext{tracker, settings, {}, [calendar] { return calendar; }, {}});
    presenter.setPeriod(ReportPeriod::custom);
    presenter.setCustomRange(year.interval.start, year.interval.end.addSecs(-1));
    presenter.setActive(true);
    for (auto _ : state) {
        clock.at = clock.at.addSecs(1);
        scheduler.tick();
        benchmark::DoNotOptimize(presenter.entries()->rowCount());
    }
    state.counters["rows"] = presenter.entries()->rowCount();
}
BENCHMARK(BM_ReportsRefresh)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_CsvExport(benchmark::State& state) {
    const QList<TimeEntry> entries = makeEntries(int(state.range(0)));
    const Year year;
    for (auto _ : state) {
        const QString text = CSVExporter::csv(entries, ClientLevel::folder, year.now, madrid);
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_CsvExport)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The reports window's presenters are QObjects with models; they need an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
