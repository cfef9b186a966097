/*
 * Keeps a list of open menus, fed by an event filter on the application and by the signals of
 * watched menus. Both routes end in opened() and closed(), where the list drops repeats, so each
 * menu gives one signal per opening and closing.
 */
#include "features/statusitem/StatusItemMenuWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

namespace tavril {

StatusItemMenuWatcher::StatusItemMenuWatcher(QObject* parent)
    : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

StatusItemMenuWatcher::~StatusItemMenuWatcher() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

void StatusItemMenuWatcher::watch(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { opened(menu); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { closed(menu); });
}

bool StatusItemMenuWatcher::anyMenuVisible() const {
    for (QObject* object : m_open) {
        // A menu drawn by the tray host can be in the list without being visible here, so
        // openCount() may be 1 while this answers false.
        if (auto* menu = qobject_cast<QMenu*>(object); menu && menu->isVisible()) {
            return true;
        }
    }
    return false;
}

bool StatusItemMenuWatcher::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
        qobject_cast<QMenu*>(watched)) {
        if (type == QEvent::Show) {
            opened(watched);
        } else {
            closed(watched);
        }
    }
    return false;
}

void StatusItemMenuWatcher::opened(QObject* menu) {
    if (m_open.contains(menu)) {
        return;
    }
    m_open.append(menu);
    // The list holds raw pointers, so a menu destroyed while open has to leave it. closed() only
    // compares the address and disconnects, as the QMenu part is already gone by then.
    connect(menu, &QObject::destroyed, this, &StatusItemMenuWatcher::closed, Qt::UniqueConnection);
    emit menuOpened();
}

void StatusItemMenuWatcher::closed(QObject* menu) {
    if (!m_open.removeOne(menu)) {
        return;
    }
    disconnect(menu, &QObject::destroyed, this, &StatusItemMenuWatcher::closed);
    emit menuClosed();
}

} // namespace tavril
