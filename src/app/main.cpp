#include "app/AppEnvironment.h"
#include "features/reminders/ReminderPresentation.h"
#include "platform/DataFolderLock.h"
#include "platform/DisabledStateAccessibility.h"
#include "platform/DisplayPlatform.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "services/TaskRepository.h"
#include "services/UserDefaults.h"
#include "storage/AppPaths.h"
#include "storage/JSONEntryStore.h"
#include "storage/LeftoverTemporaries.h"
#include "support/AppIdentity.h"
#include "support/FreeMemory.h"
#include "support/QtTranslations.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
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

// Another Tavrilon owns the data folder (from another session of this user): said on stderr and, since a
// program started from a menu has nobody reading its stderr, in a small window where there is a display to
// show one, with who holds the folder and where its lock file is. Nothing is written.
void sayHeldElsewhere(const tavril::DataFolderLock& lock) {
    const QString message = tavril::DataFolderLock::heldElsewhereMessage();
    const QString details = lock.heldElsewhereDetails();
    std::fprintf(stderr, "%s %s\n", message.toLocal8Bit().constData(), details.toLocal8Bit().constData());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tavrilon"), message, QMessageBox::Ok);
    box.setInformativeText(details);
    // Ending the session while the window is up ends this process too.
    tavril::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &tavril::QuitSignals::received, &box, &QMessageBox::reject);
    box.exec();
}

// A save cut short (the process killed during it) leaves its temporary file behind; the program's own are
// removed at launch, in its own folders only, once it owns them. Reading two small folders costs well under
// a millisecond, so it is done before anything else is written rather than later.
void removeLeftoverTemporaries(const QString& dataFolder) {
    const auto json = [](QStringView target) { return target.endsWith(QLatin1String(".json")); };
    tavril::removeLeftoverTemporaries(dataFolder, [&json](QStringView target) {
        return json(target) || target == QLatin1String("activity.log");
    });
    tavril::removeLeftoverTemporaries(QFileInfo(tavril::UserDefaults::standardFilePath()).absolutePath(),
                                      json);
}

} // namespace

int main(int argc, char* argv[]) {
    // First of all, before anything could be caught half-done: the session's SIGTERM at logout (and SIGINT,
    // SIGHUP) end the program as "Salir de Tavrilon" does, once the event loop runs.
    tavril::QuitSignals::install();
    tavril::shareOneHeap();
    // A write past a file-size limit (ulimit -f, a session's or a container's cap) ends the process unless
    // the signal is ignored; ignored, the write fails as on a full disk, and the change is kept, told and
    // written again.
    std::signal(SIGXFSZ, SIG_IGN);
    // The history is the largest thing a launch reads: a glance at its end (the running entry) comes first,
    // for the first window, then the whole file is read and decoded while the display and the session bus
    // are being set up and after the window is up.
    const auto history = std::make_shared<tavril::JSONEntryStore::ReadAhead>(
        tavril::AppPaths::supportFile(QStringLiteral("entries.json")));
    std::future<void> historyRead = std::async(std::launch::async, [history] { history->read(); });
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
    // This session has no other Tavrilon; another session of the same user may. The data folder is owned
    // before anything is written in it, and for as long as the process runs.
    const QString dataFolder = tavril::AppPaths::supportDirectory();
    tavril::DataFolderLock folderLock(dataFolder);
    switch (folderLock.take()) {
    case tavril::DataFolderLock::Outcome::owned:
        removeLeftoverTemporaries(dataFolder);
        break;
    case tavril::DataFolderLock::Outcome::heldElsewhere:
        sayHeldElsewhere(folderLock);
        std::fflush(nullptr);
        std::_Exit(1);
    case tavril::DataFolderLock::Outcome::unavailable:
        // A folder where not even the lock can be made will refuse the saves too, and they say so. Should it
        // become writable, the lock is taken before the first save lands there.
        qWarning().noquote()
            << QStringLiteral("Tavrilon: no se pudo crear %1; se sigue sin él.").arg(folderLock.path());
        break;
    }
    folderLock.guardWrites();

    // Loading the font configuration takes several milliseconds the first time a text is measured: done
    // here, while the history is still being decoded, rather than when the status item is first drawn.
    QFontMetricsF(QApplication::font()).height();
    tavril::AppEnvironment::Platform platform = tavril::AppEnvironment::Platform::system();
    platform.entriesReadAhead = history;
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
    // Heard only from here on, so that no local event loop of the start-up takes a signal the main loop
    // should act on; what came earlier waits in the pipe. The save a signal interrupts runs to its end on
    // this thread before the loop gets to it.
    tavril::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &tavril::QuitSignals::received, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
