// Opening the panel, as the user clicks the status item: the first time (the window and its view are built
// then) and every later time (the rows are worked out afresh). Offscreen, on the software scene graph the
// program uses; the goal is under 100 ms for either, measured to the first frame drawn.

#include "PanelTestRig.h"
#include "features/design/WindowFade.h"
#include "features/panel/MainPanelPresenter.h"
#include "features/panel/MenuPanelController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavril;
using namespace tavril::testing;

namespace {

// A user with a long task list and a running entry: 300 tasks, 60 of them due in the coming weeks.
std::unique_ptr<PanelRig> busyRig() {
    auto rig = std::make_unique<PanelRig>();
    QList<TaskRef> tasks;
    for (int i = 0; i < 300; ++i) {
        TaskRef task = clickUpTask(QString::number(i), QStringLiteral("Tarea de revisión número %1").arg(i));
        if (i % 5 == 0) {
            task.dueDate = rig->clock.now().addDays(i / 5);
        }
        tasks.append(task);
    }
    rig->repo.set(tasks);
    for (int i = 0; i < 40; ++i) {
        rig->worked(tasks.at(i), rig->clock.now().addSecs(-3600 * (i + 2)),
                    rig->clock.now().addSecs(-3600 * (i + 1)));
    }
    rig->run(tasks.at(3), rig->clock.now().addSecs(-600));
    return rig;
}

// Shows the panel and waits until its first frame is on screen.
void openAndDraw(MenuPanelController& panel) {
    bool drawn = false;
    QQuickWindow* window = panel.window();
    const QMetaObject::Connection connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
    panel.show(PanelAnchor{QRect(900, 0, 24, 24), std::nullopt, std::nullopt});
    QElapsedTimer guard;
    guard.start();
    while (!drawn && guard.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QObject::disconnect(connection);
}

void closeAtOnce(MenuPanelController& panel) {
    panel.close();
    QCoreApplication::processEvents();
}

void BM_PanelFirstOpen(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = busyRig();
        auto presenter = std::make_unique<MainPanelPresenter>(rig->context());
        auto panel = std::make_unique<MenuPanelController>(*presenter, rig->clock);
        state.ResumeTiming();
        openAndDraw(*panel);
        state.PauseTiming();
        closeAtOnce(*panel);
        panel.reset();
        presenter.reset();
        rig.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PanelReopen(benchmark::State& state) {
    auto rig = busyRig();
    MainPanelPresenter presenter(rig->context());
    MenuPanelController panel(presenter, rig->clock);
    openAndDraw(panel);
    closeAtOnce(panel);
    for (auto _ : state) {
        openAndDraw(panel);
        state.PauseTiming();
        closeAtOnce(panel);
        // A minute passes between two openings.
        rig->tick(std::chrono::seconds(60));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelReopen)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    // What is timed is the panel's own work, not its fades.
    tavril::WindowFade::setAnimated(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
