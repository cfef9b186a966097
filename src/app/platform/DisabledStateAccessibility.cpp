/*
 * Puts a thin wrapper around Qt's accessibility interface for Qt Quick controls and text inputs,
 * so that their disabled state is reported. Once reportDisabledControls() has installed the
 * factory, Qt asks it for an object's interface; the factory asks Qt again for the usual one,
 * standing aside meanwhile by means of a shared flag, and wraps the answer. The wrapper forwards
 * calls to that inner interface, corrects the state and sends an event when the item is enabled or
 * disabled.
 */
#include "platform/DisabledStateAccessibility.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QWindow>

namespace tavril {

namespace {

// Qt Quick's interface of one item, answered as it is but for the disabled state.
class DisabledAwareItem final : public QAccessibleInterface {
public:
    DisabledAwareItem(QQuickItem* item, QAccessibleInterface* inner)
        : m_item(item)
        , m_inner(inner)
        , m_innerId(QAccessible::uniqueId(inner)) {
        // In a state-change event the bits name what changed, not the new value: disabled is set
        // here both when the item is disabled and when it is enabled again, and a client learns
        // which from state().
        m_enabledWatch = QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }
    ~DisabledAwareItem() override {
        // The connection belongs to the item, which may outlive this wrapper.
        QObject::disconnect(m_enabledWatch);
        // Qt's interface stays in Qt's cache under an id of its own; it goes with this one.
        QAccessible::deleteAccessibleInterface(m_innerId);
    }
    DisabledAwareItem(const DisabledAwareItem&) = delete;
    DisabledAwareItem& operator=(const DisabledAwareItem&) = delete;

    bool isValid() const override { return m_item && m_inner->isValid(); }
    QObject* object() const override { return m_item; }
    QWindow* window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override {
        return m_inner->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return m_inner->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return m_inner->childAt(x, y); }
    QAccessibleInterface* parent() const override { return m_inner->parent(); }
    QAccessibleInterface* child(int index) const override { return m_inner->child(index); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return m_inner->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QAccessible::State state() const override {
        QAccessible::State state = m_inner->state();
        // isEnabled() is the effective value, so a control inside a disabled parent counts as
        // disabled too. It also stops being focusable, as a disabled item takes no key input.
        if (m_item && !m_item->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override { return m_inner->interface_cast(type); }
    void virtual_hook(int id, void* data) override { m_inner->virtual_hook(id, data); }

private:
    // Turns null when the item is destroyed, so isValid() and state() can test it before use.
    QPointer<QQuickItem> m_item;
    QAccessibleInterface* m_inner;
    QAccessible::Id m_innerId;
    QMetaObject::Connection m_enabledWatch;
};

// True only while the factory is asking Qt for the inner interface; without it that query would
// come back to the factory and recurse without end.
bool asking = false;

QAccessibleInterface* disabledAwareFactory(const QString& className, QObject* object) {
    // Asked once per class of the object's ancestry, most derived first: wrap at the first asking only.
    if (asking || !object || className != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    // The classes are matched by name because they are private to Qt; inherits() looks through the
    // whole ancestry, so a button matches as a QQuickControl. Text fields derive from
    // QQuickTextInput instead and need their own test.
    if (!item || !(item->inherits("QQuickControl") || item->inherits("QQuickTextInput"))) {
        return nullptr;
    }
    // Qt Quick's own interface, made by Qt's usual road while this factory stands aside.
    asking = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    asking = false;
    return inner ? new DisabledAwareItem(item, inner) : nullptr;
}

} // namespace

void reportDisabledControls() {
    static const bool installed = [] {
        QAccessible::installFactory(disabledAwareFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tavril
