#include "app/AppEnvironment.h"
#include "platform/SingleInstance.h"
#include "support/AppIdentity.h"
#include "support/QtTranslations.h"

#include <malloc.h>

#include <QApplication>
#include <QLocale>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char* argv[]) {
    // Small, mostly hidden windows: the software scene graph starts faster and lighter than OpenGL, which
    // without a GPU means loading a software rasteriser with its own threads.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrilon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrilon"));
    QApplication::setDesktopFileName(QStringLiteral("tavrilon"));
    QApplication::setOrganizationDomain(QStringLiteral("tavrilon.io"));
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    tavril::loadQtTranslations(app);

    tavril::SingleInstance instance(QString::fromLatin1(tavril::kAppId));
    if (instance.claim() == tavril::SingleInstance::Claim::secondary) {
        return 0;
    }

    tavril::AppEnvironment env(tavril::AppEnvironment::Platform::system());
    QObject::connect(&instance, &tavril::SingleInstance::reopenRequested, &env,
                     &tavril::AppEnvironment::reopen);
    QObject::connect(&instance, &tavril::SingleInstance::testReminderRequested, &env,
                     &tavril::AppEnvironment::testReminder);
    instance.listenForTestReminders();
    // Loading the history at start-up leaves much of the heap free but still held (the file's text, the
    // parsing scratch): handed back once the event loop runs, after the first window is up.
    QMetaObject::invokeMethod(
        &app, [] { malloc_trim(0); }, Qt::QueuedConnection);
    return QApplication::exec();
}
