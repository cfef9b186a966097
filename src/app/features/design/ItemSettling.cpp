#include "features/design/ItemSettling.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>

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

void polishTree(QQuickItem* item) {
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        polishTree(child);
    }
    item->ensurePolished();
}

} // namespace

void settleAnimations(QQuickItem* root) {
    if (!root) {
        return;
    }
    QList<QPointer<QObject>> animations;
    collectAnimations(root, animations);
    for (const QPointer<QObject>& animation : animations) {
        if (!animation || !animation->property("running").toBool()) {
            continue;
        }
        const bool endless = animation->property("loops").toInt() < 0;
        QMetaObject::invokeMethod(animation.data(), endless ? "stop" : "complete");
    }
}

void settleLayouts(QQuickItem* root) {
    if (!root) {
        return;
    }
    // A text that wraps once its layout gave it a width changes its own height, which its layout takes up at
    // the next pass: a few passes, until nothing moves.
    for (int pass = 0; pass < 4; ++pass) {
        const QSizeF before(root->implicitWidth(), root->implicitHeight());
        polishTree(root);
        if (pass > 0 && QSizeF(root->implicitWidth(), root->implicitHeight()) == before) {
            return;
        }
    }
}

} // namespace tavril
