#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace tavril {

// What screen readers are told beyond what Qt Quick tells them of its own.
//
// Qt 6.4 has no announcement event: a text that must be heard at once (a reminder's question, an error) is an
// alert or a notification reported as coming on screen (AT-SPI's "showing"), which screen readers read out.
// Where the keyboard's place moves while the keyboard focus stays put (the panel's selection, moved by the
// arrows in its search field; a calendar's day; the highlighted choice of an open list), the place is
// reported as the focused object, as Qt's own item views report their current item.
//
// QML: the singleton `ScreenReader`.
class ScreenReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The item is where the keyboard acts now: screen readers read it as they read a focused control.
    Q_INVOKABLE static void follow(QQuickItem* item);
    // The item (an alert, a notification) came on screen or says something new: screen readers read it out.
    Q_INVOKABLE static void announce(QQuickItem* item);
    // The same on the next turn of the event loop, by when an item just made or just given its text stands
    // on screen and in the tree; nothing when it is gone by then.
    Q_INVOKABLE static void announceWhenShown(QQuickItem* item);
};

} // namespace tavril
