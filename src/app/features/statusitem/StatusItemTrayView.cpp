#include "features/statusitem/StatusItemTrayView.h"

#include <QCursor>
#include <QGuiApplication>

namespace tavril {

StatusItemTrayView::StatusItemTrayView(StatusItemLook look, QObject* parent)
    : QObject(parent)
    , m_look(std::move(look)) {
    // Not handed to the tray: a tray that shows the menu by itself would show it while a reminder waits.
    connect(&m_tray, &QSystemTrayIcon::activated, this, &StatusItemTrayView::onActivated);
    redrawIcon();
}

void StatusItemTrayView::setSymbol(const QString& symbol) {
    if (m_face.setSymbol(symbol)) {
        redrawIcon();
    }
}

void StatusItemTrayView::setTitle(const StatusTitle& title) {
    if (m_face.follow(m_look, title)) {
        redrawIcon();
    }
    // The title is drawn every second while a task runs; the tooltip changes once a minute.
    const QString toolTip = toolTipFor(title);
    if (toolTip != m_tray.toolTip()) {
        m_tray.setToolTip(toolTip);
        ++m_toolTipUpdates;
    }
}

QImage StatusItemTrayView::iconImage(int size) const {
    return StatusItemDrawing::trayIconImage(m_look, m_face.symbol, m_face.dot, size);
}

QString StatusItemTrayView::toolTipFor(const StatusTitle& title) {
    const QString body = title.toolTipBody();
    return body.isNull() ? title.toolTipHeading() : title.toolTipHeading() + QLatin1Char('\n') + body;
}

void StatusItemTrayView::redrawIcon() {
    m_tray.setIcon(StatusItemDrawing::trayIcon(m_look, m_face.symbol, m_face.dot));
}

void StatusItemTrayView::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Context) {
        emit contextMenuRequested(QCursor::pos());
        return;
    }
    if (reason != QSystemTrayIcon::Trigger) {
        // Double and middle clicks mean nothing here.
        return;
    }
    if (QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier)) {
        emit contextMenuRequested(QCursor::pos());
    } else {
        emit clicked(QCursor::pos());
    }
}

} // namespace tavril
