#include "app/AppEnvironment.h"
#include "platform/SingleInstance.h"
#include "support/AppIdentity.h"
#include "support/QtTranslations.h"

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
    return QApplication::exec();
}
