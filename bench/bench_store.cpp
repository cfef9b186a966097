// The cost of the entry store against its floors: every start, stop and confirmation rewrites "entries.json"
// whole on the main thread, so an upsert should cost little more than the atomic write itself, and building
// the store little more than parsing its JSON.

#include "SampleHistory.h"
#include "SampleNames.h"
#include "models/TimeEntry.h"
#include "storage/CodableFile.h"
#include "storage/EntriesFileDecoder.h"
#include "storage/JSONCoding.h"
#include "storage/JSONEntryStore.h"
#include "time/Clock.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using tavril::EntryOrigin;
using tavril::TaskLocation;
using tavril::TaskRef;
using tavril::TaskSource;
using tavril::TimeEntry;

using tavril::samples::makeEntries;
using tavril::samples::objects;
using tavril::samples::verbs;

// One generated "entries.json" per process, shared by the four benchmarks.
struct Fixture {
    // QTemporaryDir removes its folder when the fixture is destroyed, so the path is good only
    // while this object lives.
    QTemporaryDir dir;
    QString path;
    // The file's content kept in memory: the write, decode and parse benchmarks work on it without
    // reading the disk, and its size is the base of the throughput figures.
    QByteArray bytes;
    TimeEntry running;

    explicit Fixture(int count) {
        path = dir.filePath(QStringLiteral("entries.json"));
        const QList<TimeEntry> entries = makeEntries(count);
        bytes = tavril::samples::encodeHistory(entries);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            qFatal("no se pudo preparar el archivo de pruebas");
        }
        // makeEntries leaves the last entry without an end, so this is the one the upsert
        // benchmarks keep confirming.
        running = entries.last();
    }

    // The library may call a benchmark function several times while it settles the iteration
    // count; keeping the fixture spares generating and encoding the history on each call. It holds
    // one size at a time: asking for another count destroys the old fixture and leaves references
    // to it dangling.
    static Fixture& get(int count) {
        static std::unique_ptr<Fixture> fixture;
        if (!fixture || fixture->count != count) {
            fixture = std::make_unique<Fixture>(count);
            fixture->count = count;
        }
        return *fixture;
    }

    // Set by get() after construction, not by the constructor, and compared on the next call to
    // tell whether the fixture can be reused.
    int count = 0;
};

void BM_EntryStoreUpsert(benchmark::State& state) {
    Fixture& fixture = Fixture::get(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("entries.json"));
    // The store rewrites its file, so it works on a copy and the shared file stays as generated
    // for the other benchmarks.
    QFile::copy(fixture.path, path);
    tavril::SystemClock clock;
    tavril::JSONEntryStore store(path, clock);
    TimeEntry running = fixture.running;
    // The first save after launch encodes every entry once; what repeats is the steady state after it.
    store.upsert(running);
    for (auto _ : state) {
        // The id stays and the confirmation moves by a second, so each save carries a changed
        // version of the same entry instead of a longer history.
        running.lastConfirmedAt = running.lastConfirmedAt->addSecs(1);
        if (!store.upsert(running)) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("save failed");
            break;
        }
    }
    // Counts the generated file's size once per iteration, the same base as BM_RawWriteFloor, so
    // the two rates can be compared directly.
    state.SetBytesProcessed(state.iterations() * fixture.bytes.size());
}

// The floor for the upsert: the same amount of data through an atomic write, with no entry to look
// up or encode.
void BM_RawWriteFloor(benchmark::State& state) {
    Fixture& fixture = Fixture::get(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("entries.json"));
    for (auto _ : state) {
        // QSaveFile writes to a temporary file and puts it in place of the target on commit(), so
        // a new object is needed for each save and the commit belongs in the timing.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(fixture.bytes) != fixture.bytes.size() ||
            !file.commit()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes.size());
}

void BM_EntryStoreLoad(benchmark::State& state) {
    Fixture& fixture = Fixture::get(static_cast<int>(state.range(0)));
    tavril::SystemClock clock;
    for (auto _ : state) {
        // Loads straight from the shared file, as nothing here changes an entry. The store lives
        // inside the loop body, so its destruction is timed along with its construction.
        tavril::JSONEntryStore store(fixture.path, clock);
        if (store.entries().size() != state.range(0)) {
            state.SkipWithError("entries missing");
            break;
        }
        benchmark::DoNotOptimize(store);
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes.size());
}

// The decoding alone, in one pass and cut into pieces decoded at once (what a launch does with a large file).
void BM_EntriesDecode(benchmark::State& state) {
    Fixture& fixture = Fixture::get(static_cast<int>(state.range(0)));
    // The second argument of the registration: 1 decodes in a single pass, 4 cuts the same bytes
    // into four pieces.
    const int pieces = static_cast<int>(state.range(1));
    for (auto _ : state) {
        auto content = tavril::readEntriesFile(fixture.bytes, pieces);
        if (!content || content->entries.size() != state.range(0)) {
            state.SkipWithError("entries missing");
            break;
        }
        benchmark::DoNotOptimize(content);
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes.size());
}

// The floor for loading: Qt's parser over bytes already in memory, without reading the file or
// building any TimeEntry.
void BM_JsonParseFloor(benchmark::State& state) {
    Fixture& fixture = Fixture::get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(fixture.bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes.size());
}

// The first change after a launch: the store was just loaded, nothing has been saved yet.
void BM_FirstUpsertAfterLoad(benchmark::State& state) {
    Fixture& fixture = Fixture::get(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("entries.json"));
    tavril::SystemClock clock;
    TimeEntry running = fixture.running;
    for (auto _ : state) {
        state.PauseTiming();
        // QFile::copy refuses to overwrite, so the file saved by the previous iteration has to go
        // first; otherwise the store would load that one instead of the generated history.
        QFile::remove(path);
        QFile::copy(fixture.path, path);
        // A new store for each iteration, loaded while the clock is paused, so the timed upsert is
        // always the first one of its store.
        auto store = std::make_unique<tavril::JSONEntryStore>(path, clock);
        running.lastConfirmedAt = running.lastConfirmedAt->addSecs(1);
        state.ResumeTiming();
        if (!store->upsert(running)) {
            state.SkipWithError("save failed");
            break;
        }
        state.PauseTiming();
        // Destroyed while paused, so that freeing the loaded entries does not count as part of the
        // save.
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes.size());
}

// The least a load can do: read the file and look at every byte once.
void BM_ReadScanFloor(benchmark::State& state) {
    Fixture& fixture = Fixture::get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QFile file(fixture.path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("read failed");
            break;
        }
        const QByteArray bytes = file.readAll();
        unsigned sum = 0;
        for (const char c : bytes) {
            // The sum uses every byte and is handed to DoNotOptimize, which keeps the compiler
            // from dropping the scan.
            sum += static_cast<unsigned char>(c);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes.size());
}

// "local-tasks.json" as a user with many local tasks has it.
struct LocalTasks {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;

    // Unlike Fixture, this is built again on each call of a benchmark, before its timed loop. The
    // names repeat from run to run thanks to the seed, while the ids are new each time.
    explicit LocalTasks(int count) {
        path = dir.filePath(QStringLiteral("local-tasks.json"));
        QRandomGenerator random(5000);
        QList<TaskRef> tasks;
        for (int i = 0; i < count; ++i) {
            tasks.append(TaskRef{
                .id = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                .name = verbs[random.bounded(verbs.size())] + u' ' + objects[random.bounded(objects.size())] +
                        QStringLiteral(" %1").arg(i),
                .source = TaskSource::local});
        }
        tavril::SystemClock clock;
        // Saved through the program's own CodableFile and read back below, so the bytes have the
        // layout that the program writes, not one made up here.
        if (!tavril::CodableFile<QList<TaskRef>>::userData(path, clock).save(tasks)) {
            qFatal("no se pudo preparar el archivo de pruebas");
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        bytes = file.readAll();
    }
};

void BM_LocalTasksLoad(benchmark::State& state) {
    const LocalTasks fixture(static_cast<int>(state.range(0)));
    tavril::SystemClock clock;
    for (auto _ : state) {
        // Opens, reads and decodes the file on every pass; the size check makes a failed or
        // partial load end the run instead of passing for a fast one.
        const auto tasks = tavril::CodableFile<QList<TaskRef>>::userData(fixture.path, clock).load();
        if (!tasks || tasks->size() != state.range(0)) {
            state.SkipWithError("tasks missing");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes.size());
}

// The same file through a parsed document, the general path every other stored file takes.
void BM_LocalTasksThroughDocument(benchmark::State& state) {
    const LocalTasks fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Starts from the bytes in memory, so reading the file is not in this figure, while
        // BM_LocalTasksLoad includes it.
        const auto json = tavril::JSONCoding::decode(fixture.bytes);
        const auto tasks = tavril::JsonCodec<QList<TaskRef>>::decode(*json);
        benchmark::DoNotOptimize(tasks);
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes.size());
}

} // namespace

BENCHMARK(BM_LocalTasksLoad)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalTasksThroughDocument)->Arg(5000)->Unit(benchmark::kMillisecond);
// The benchmarks from here on ask for the same 20000 entries, so the first to run builds the
// fixture, outside its timed loop, and the rest reuse it. A different count among them would have
// it generated again.
BENCHMARK(BM_FirstUpsertAfterLoad)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScanFloor)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntryStoreUpsert)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteFloor)->Arg(20000)->Unit(benchmark::kMillisecond);
// Wall-clock time, because the default CPU time covers just the main thread and would miss
// decoding done on others.
BENCHMARK(BM_EntryStoreLoad)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntriesDecode)->Args({20000, 1})->Args({20000, 4})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseFloor)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
