// How long the GUI thread stops answering while a start or a stop is saved, over histories of 20,000, 100,000
// and 300,000 entries. The tracker runs on a real store in an event loop; a zero-interval timer stamps every
// turn of the loop, and the longest gap between two turns, from the action until the new "entries.json" is in
// place (and a little after, for whatever the save hands back to the loop), is the longest block. The aim is
// one frame (16 ms) at any size. The time reported is that longest block (manual time).

#include "SampleHistory.h"
#include "services/TimeTracker.h"
#include "storage/JSONEntryStore.h"
#include "time/Clock.h"
#include "time/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace {

using tavril::ChangeCause;
using tavril::EntryOrigin;
using tavril::TaskRef;
using tavril::TimeEntry;

// One generated history per size, written once per process.
struct History {
    QTemporaryDir dir;
    QString path;
    int count = 0;

    explicit History(int size)
        : count(size) {
        path = dir.filePath(QStringLiteral("history.json"));
        const QByteArray bytes = tavril::samples::encodeHistory(tavril::samples::makeEntries(size));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            qFatal("no se pudo preparar el archivo de pruebas");
        }
    }

    static History& get(int size) {
        static std::unique_ptr<History> history;
        if (!history || history->count != size) {
            history.reset();
            history = std::make_unique<History>(size);
        }
        return *history;
    }
};

// Which file stands at the path: every save replaces it with a new one.
ino_t fileAt(const QString& path) {
    struct stat seen {};
    return ::stat(QFile::encodeName(path).constData(), &seen) == 0 ? seen.st_ino : 0;
}

// Whether a new file stands at the path, looked at every millisecond on a thread of its own: the loop that is
// measured must not wait on the file system itself (a look at a folder being written to can).
class LandingWatch {
public:
    explicit LandingWatch(const QString& path)
        : m_path(QFile::encodeName(path))
        , m_before(fileAt(path))
        , m_thread([this] {
            while (!m_stop.load() && !m_landed.load()) {
                struct stat seen {};
                const ino_t now = ::stat(m_path.constData(), &seen) == 0 ? seen.st_ino : 0;
                m_landed.store(now != m_before);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }) {}
    ~LandingWatch() {
        m_stop.store(true);
        m_thread.join();
    }
    bool landed() const { return m_landed.load(); }

private:
    const QByteArray m_path;
    const ino_t m_before;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_landed{false};
    std::thread m_thread;
};

// Runs the action inside the event loop and gives the longest time, in seconds, the loop did not turn from
// then until a new file stands at the path and 50 ms more have passed (without a path: for `rest` ms).
// Negative when no file came within a minute.
double longestBlock(const QString& path, const std::function<void()>& action, qint64 rest = 0) {
    std::optional<LandingWatch> watch;
    if (!path.isEmpty()) {
        watch.emplace(path);
    }
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 landedAt = -1;
    bool started = false;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, &loop, [&] {
        const qint64 at = clock.nsecsElapsed();
        if (!started) {
            started = true;
            last = clock.nsecsElapsed();
            action();
            return;
        }
        longest = std::max(longest, at - last);
        last = at;
        if (landedAt < 0 && (watch ? watch->landed() : at >= rest * 1'000'000)) {
            landedAt = at;
        }
        if ((landedAt >= 0 && at - landedAt > 50'000'000) || at > 60'000'000'000) {
            loop.quit();
        }
    });
    clock.start();
    turns.start();
    loop.exec();
    return landedAt < 0 ? -1.0 : static_cast<double>(longest) / 1e9;
}

struct Session {
    QTemporaryDir dir;
    QString path;
    tavril::SystemClock clock;
    tavril::QtScheduler scheduler;
    std::unique_ptr<tavril::JSONEntryStore> store;
    std::unique_ptr<tavril::TimeTracker> tracker;
    TaskRef task;
    // Where the next action happens: after the whole history, as a user's next click is.
    QDateTime at;

    explicit Session(const History& history) {
        path = dir.filePath(QStringLiteral("entries.json"));
        QFile::copy(history.path, path);
        store = std::make_unique<tavril::JSONEntryStore>(path, clock);
        // As the application's store does.
        store->writeInBackground();
        tracker = std::make_unique<tavril::TimeTracker>(*store, clock, scheduler);
        task = store->entries().constFirst().task;
        task.id += QStringLiteral("-bench");
        at = store->entries().constLast().start.addSecs(3600);
    }

    void start() {
        at = at.addSecs(60);
        tracker->start(task, EntryOrigin::menuBar, ChangeCause::local, at);
    }
    void stop() {
        at = at.addSecs(600);
        tracker->stop(at, ChangeCause::local);
    }
};

void measure(benchmark::State& state, bool starting) {
    Session session(History::get(static_cast<int>(state.range(0))));
    double worst = 0;
    for (auto _ : state) {
        // The other action, unmeasured, brings the tracker to where the measured one can run.
        if (longestBlock(session.path, [&] { starting ? session.stop() : session.start(); }) < 0) {
            state.SkipWithError("no save landed");
            break;
        }
        const double block = longestBlock(session.path, [&] { starting ? session.start() : session.stop(); });
        if (block < 0) {
            state.SkipWithError("no save landed");
            break;
        }
        worst = std::max(worst, block);
        state.SetIterationTime(block);
    }
    state.counters["worst_ms"] = worst * 1000;
}

void BM_GuiBlockDuringStart(benchmark::State& state) {
    measure(state, true);
}

void BM_GuiBlockDuringStop(benchmark::State& state) {
    measure(state, false);
}

// The same loop with nothing to do, over about as long as a save at 20,000 entries: what a busy machine
// alone costs the loop, to read the figures above against.
void BM_GuiBlockAtRest(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(longestBlock(
            {}, [] {}, 150));
    }
}

} // namespace

BENCHMARK(BM_GuiBlockAtRest)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiBlockDuringStart)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiBlockDuringStop)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
