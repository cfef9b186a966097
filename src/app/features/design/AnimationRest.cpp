#include "features/design/AnimationRest.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>

namespace tavril {

namespace {

void collectAnimations(QObject* object, QList<QPointer<QObject>>& into) {
    if (object->inherits("QQuickAbstractAnimation")) {
        into.append(object);
    }
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) {
            collectAnimations(child, into);
        }
    }
    for (QObject* child : object->children()) {
        // Child items were walked above; only plain objects (animations, behaviours) remain.
        if (!qobject_cast<QQuickItem*>(child)) {
            collectAnimations(child, into);
        }
    }
}

} // namespace

void settleAnimations(QQuickItem* root) {
    if (!root) {
        return;
    }
    QList<QPointer<QObject>> animations;
    collectAnimations(root, animations);
    for (const QPointer<QObject>& animation : animations) {
        // An animation inside a group is driven by its group.
        if (!animation || !animation->property("running").toBool()) {
            continue;
        }
        const bool endless = animation->property("loops").toInt() < 0;
        QMetaObject::invokeMethod(animation.data(), endless ? "stop" : "complete");
    }
}

} // namespace tavril
