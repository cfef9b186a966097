#include "features/design/ScreenReader.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTimer>

namespace tavril {

namespace {

void tell(QQuickItem* item, QAccessible::Event type) {
    // Nothing listens unless an assistive tool asked; an item not on screen has nothing to say.
    if (!item || !QAccessible::isActive() || !item->isVisible() || !item->window() ||
        !QAccessible::queryAccessibleInterface(item)) {
        return;
    }
    QAccessibleEvent event(item, type);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void ScreenReader::follow(QQuickItem* item) {
    tell(item, QAccessible::Focus);
}

void ScreenReader::announce(QQuickItem* item) {
    tell(item, QAccessible::ObjectShow);
}

void ScreenReader::announceWhenShown(QQuickItem* item) {
    if (!item) {
        return;
    }
    QTimer::singleShot(0, item, [item] { announce(item); });
}

} // namespace tavril
