#include "features/statusitem/StatusItemTrayView.h"

#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace tavril {

StatusItemTrayView::StatusItemTrayView(StatusItemLook look, QObject* parent)
    : QObject(parent)
    , m_look(std::move(look)) {
    // Not handed to the tray: a tray that shows the menu by itself would show it while a reminder waits.
    connect(&m_tray, &QSystemTrayIcon::activated, this, &StatusItemTrayView::onActivated);
    redrawIcon();
}

StatusItemTrayView::~StatusItemTrayView() {
    // The icon's window goes with the tray icon, after this object's own fields: it must not call back in.
    if (m_iconWindow) {
        m_iconWindow->removeEventFilter(this);
    }
}

void StatusItemTrayView::show() {
    m_tray.show();
    watchIconWindow();
}

void StatusItemTrayView::watchIconWindow() {
    // Qt's XEmbed tray icon is a top-level widget of its own; its window is where the tray's word arrives,
    // as the window being taken into the tray and shown there.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->inherits("QSystemTrayIconSys")) {
            continue;
        }
        QWindow* window = widget->windowHandle();
        if (window && window != m_iconWindow) {
            if (m_iconWindow) {
                m_iconWindow->removeEventFilter(this);
            }
            m_iconWindow = window;
            window->installEventFilter(this);
        }
    }
    checkPlaced();
}

bool StatusItemTrayView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_iconWindow) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
            // After Qt has taken the event in: its geometry then is the new one.
            QMetaObject::invokeMethod(this, &StatusItemTrayView::checkPlaced, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void StatusItemTrayView::checkPlaced() {
    // Taken in: shown, and inside the tray's own window rather than straight on the desktop.
    const bool placed =
        m_iconWindow && m_iconWindow->isExposed() && DesktopPanels::embeddedInAnotherWindow(*m_iconWindow);
    const QRect where = placed ? m_tray.geometry() : QRect();
    if (where == m_placed) {
        return;
    }
    m_placed = where;
    emit geometryChanged();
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
