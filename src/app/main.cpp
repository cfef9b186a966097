#include "app/AppEnvironment.h"
#include "features/reminders/ReminderPresentation.h"
#include "platform/DisabledStateAccessibility.h"
#include "platform/DisplayPlatform.h"
#include "platform/SingleInstance.h"
#include "services/TaskRepository.h"
#include "storage/AppPaths.h"
#include "storage/JSONEntryStore.h"
#include "support/AppIdentity.h"
#include "support/FreeMemory.h"
#include "support/QtTranslations.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include <QApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtDebug>

namespace {

// Qt's own -platform argument wins over everything: the user chose there.
bool platformOnCommandLine(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // The history is the largest thing a launch reads: it is read and decoded while the display and the
    // session bus are being set up, rather than after them before the first window.
    std::future<tavril::JSONEntryStore::Preread> history = std::async(std::launch::async, [] {
        return tavril::JSONEntryStore::preread(tavril::AppPaths::supportFile(QStringLiteral("entries.json")));
    });
    std::future<tavril::TaskRepository::LocalTasksReadAhead> localTasks = std::async(std::launch::async, [] {
        return tavril::CodableFile<QList<tavril::TaskRef>>::preread(
            tavril::TaskRepository::localTasksPath(tavril::AppPaths::supportDirectory()));
    });
    // X11 wherever an X server answers (Xwayland on a Wayland desktop too): only there are the hot key and
    // the panel's place beside the status item possible. Without any display the process leaves at once, with
    // a word rather than Qt's abort, and without waiting for the files being read ahead.
    const tavril::DisplayChoice display =
        platformOnCommandLine(argc, argv)
            ? tavril::DisplayChoice{}
            : tavril::chooseDisplayPlatform(tavril::DisplaySituation::current());
    if (!display.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", display.error.toLocal8Bit().constData());
        std::fflush(nullptr);
        std::_Exit(1);
    }

    // Small, mostly hidden windows: the software scene graph starts faster and lighter than OpenGL, which
    // without a GPU means loading a software rasteriser with its own threads.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    tavril::DisplayPlatformOverride platformOverride(display);
    QApplication app(argc, argv);
    platformOverride.restore();
    QApplication::setApplicationName(QStringLiteral("Tavrilon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrilon"));
    QApplication::setDesktopFileName(QStringLiteral("tavrilon"));
    QApplication::setOrganizationDomain(QStringLiteral("tavrilon.io"));
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    tavril::loadQtTranslations(app);
    tavril::reportDisabledControls();

    tavril::SingleInstance instance(QString::fromLatin1(tavril::kAppId));
    if (instance.claim() == tavril::SingleInstance::Claim::secondary) {
        // The running instance was asked to open its panel and does the rest. The files still being read
        // ahead are of no use here: the process leaves now rather than wait for them.
        std::fflush(nullptr);
        std::_Exit(0);
    }

    // Loading the font configuration takes several milliseconds the first time a text is measured: done
    // here, while the history is still being decoded, rather than when the status item is first drawn.
    QFontMetricsF(QApplication::font()).height();
    tavril::AppEnvironment::Platform platform = tavril::AppEnvironment::Platform::system();
    platform.entriesReadAhead = [&history] { return history.get(); };
    platform.localTasksReadAhead = [&localTasks] { return localTasks.get(); };
    tavril::AppEnvironment env(std::move(platform));
    QObject::connect(&instance, &tavril::SingleInstance::reopenRequested, &env,
                     &tavril::AppEnvironment::reopen);
    QObject::connect(&instance, &tavril::SingleInstance::testReminderRequested, &env,
                     &tavril::AppEnvironment::testReminder);
    instance.listenForTestReminders();
    if (!display.notice.isEmpty()) {
        // Said once: in the log, and as a notice under the status item once it is up.
        qWarning().noquote() << display.notice;
        QTimer::singleShot(0, &env, [&env, text = display.notice] {
            env.bubbles().showToast(text, QStringLiteral("exclamation-triangle"), true);
        });
    }
    // What loading the history left free, once the event loop runs, after the first window is up.
    QMetaObject::invokeMethod(&app, &tavril::returnFreeMemory, Qt::QueuedConnection);
    return QApplication::exec();
}
