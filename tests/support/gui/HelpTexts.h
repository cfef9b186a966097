#pragma once

#include "QuickTestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace tavril::testing {

// The text of the help (tooltip) that the window shows now; empty when none is on screen.
inline QString shownHelp(QQuickWindow* window) {
    if (!window) {
        return {};
    }
    QList<QQuickItem*> pending{window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                                   : window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->inherits("QQuickPopupItem") && item->isVisible() && item->opacity() > 0) {
            if (QObject* popup = item->parent(); popup && popup->inherits("QQuickToolTip")) {
                return popup->property("text").toString();
            }
        }
        pending.append(item->childItems());
    }
    return {};
}

// Moves the pointer off anything, then onto the item, and waits (up to 2 s) for its help to show; gives the
// help shown then, empty when none came.
inline QString hoverForHelp(QQuickItem* item) {
    if (!item || !item->window()) {
        return {};
    }
    QQuickWindow* window = item->window();
    QTest::mouseMove(window, QPoint(window->width() - 1, window->height() - 1));
    QTest::qWait(20);
    hoverItem(item);
    (void)QTest::qWaitFor([window] { return !shownHelp(window).isEmpty(); }, 2000);
    return shownHelp(window);
}

} // namespace tavril::testing
