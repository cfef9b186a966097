#include "features/reports/ReportsWindow.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

namespace tavril {

ReportsPresenter* loadReportsWindow(QQuickView& window, const ReportsContext& context) {
    auto* presenter = new ReportsPresenter(context, &window);
    presenter->setObjectName(QStringLiteral("reportsPresenter"));
    auto follow = [presenter, &window] {
        const QWindow::Visibility visibility = window.visibility();
        presenter->setActive(visibility != QWindow::Hidden && visibility != QWindow::Minimized);
    };
    QObject::connect(&window, &QWindow::visibilityChanged, presenter, follow);
    follow();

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
