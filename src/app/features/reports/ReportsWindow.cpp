#include "features/reports/ReportsWindow.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <memory>

namespace tavril {

namespace {

// The save dialog of "Exportar CSV", over the reports window and blocking only it. Qt's widget dialog
// rather than Qt Quick's: the Quick one needs a QML module many desktops lack, and without it the button
// silently did nothing. The dialog goes with the presenter.
QFileDialog* askWhereToExport(QQuickView& window, ReportsPresenter* presenter, const QString& folder,
                              const QString& fileName) {
    auto* dialog = new QFileDialog(nullptr, QStringLiteral("Exportar CSV"), folder);
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("CSV (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(QDir(folder).filePath(fileName));
    dialog->winId();
    dialog->windowHandle()->setTransientParent(&window);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(presenter, &QObject::destroyed, dialog, &QObject::deleteLater);
    QObject::connect(dialog, &QFileDialog::fileSelected, presenter,
                     [presenter](const QString& path) { presenter->exportToPath(path); });
    dialog->open();
    return dialog;
}

} // namespace

ReportsPresenter* loadReportsWindow(QQuickView& window, const ReportsContext& context) {
    auto* presenter = new ReportsPresenter(context, &window);
    presenter->setObjectName(QStringLiteral("reportsPresenter"));
    auto follow = [presenter, &window] {
        const QWindow::Visibility visibility = window.visibility();
        presenter->setActive(visibility != QWindow::Hidden && visibility != QWindow::Minimized);
    };
    QObject::connect(&window, &QWindow::visibilityChanged, presenter, follow);
    follow();
    // One dialog at a time: a second click brings the open one forward.
    auto dialog = std::make_shared<QPointer<QFileDialog>>();
    QObject::connect(presenter, &ReportsPresenter::exportFileWanted, &window,
                     [presenter, &window, dialog](const QString& folder, const QString& fileName) {
                         if (*dialog) {
                             (*dialog)->raise();
                             (*dialog)->activateWindow();
                             return;
                         }
                         *dialog = askWhereToExport(window, presenter, folder, fileName);
                     });

    auto* component = new QQmlComponent(window.engine(), &window);
    component->setData("import Tavrilon\nReportsView {}\n",
                       QUrl(QStringLiteral("qrc:/tavrilon/Reports.qml")));
    QObject* root = component->createWithInitialProperties(
        {{QStringLiteral("presenter"), QVariant::fromValue(presenter)}}, window.rootContext());
    if (!root) {
        qWarning().noquote() << "The reports view could not be built:" << component->errorString();
        return presenter;
    }
    window.setContent(QUrl(), component, root);
    return presenter;
}

} // namespace tavril
