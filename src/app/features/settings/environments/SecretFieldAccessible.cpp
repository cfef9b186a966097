/*
 * Keeps the text of password-mode fields from accessibility clients by covering both ways it could
 * reach them. Questions are answered by SecretField, which the factory supplies for items whose
 * echo mode is not the normal one. Change events pass through maskUpdates(), which rebuilds
 * insertions, removals, updates and value changes with mask characters before handing them on.
 * install() puts both in place once, and protect() replaces an interface that Qt cached before the
 * field entered a password mode. The handler chain is global state without locking, so everything
 * belongs on the main thread.
 */
#include "features/settings/environments/SecretFieldAccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavril::SecretFieldAccessible {
namespace {

// TextInput.Normal: every other echo mode hides the text.
constexpr int kNormalEcho = 0;
// TextInput.Password: the one mode in which maskedText() takes the field's displayText as it is.
constexpr int kPasswordEcho = 2;
// The name protect() was given, kept on the field itself.
constexpr char kNameProperty[] = "_tavrilonSecretFieldName";

bool isSecretField(const QObject* object) {
    const auto* item = qobject_cast<const QQuickItem*>(object);
    if (!item) {
        return false;
    }
    // Goes by the property and not by the type, so an item of another class with an echoMode
    // counts as well; an invalid variant means the item has no such property.
    const QVariant echo = item->property("echoMode");
    return echo.isValid() && echo.toInt() != kNormalEcho;
}

QChar maskCharacter(const QObject* field) {
    const QString mask = field->property("passwordCharacter").toString();
    // Falls back on U+25CF, a black circle, so the mask is never an empty character.
    return mask.isEmpty() ? QChar(0x25CF) : mask.front();
}

// What the field shows: its own mask, one character per character held.
QString maskedText(const QObject* field) {
    // The other hidden modes cannot rely on displayText: PasswordEchoOnEdit shows the clear text
    // there during editing. For them the mask is built from the length alone, so "abc" gives three
    // mask characters.
    if (field->property("echoMode").toInt() == kPasswordEcho) {
        return field->property("displayText").toString();
    }
    return QString(field->property("text").toString().size(), maskCharacter(field));
}

// The Accessible attached object's texts (name, description), as QML set them.
QString attachedText(QObject* field, const char* name) {
    // "Accessible" is an attached type, so its name is resolved in the field's own QML context; if
    // that fails, the property is invalid and the text empty.
    const QQmlProperty property(field, QStringLiteral("Accessible.") + QLatin1String(name),
                                qmlContext(field));
    return property.isValid() ? property.read().toString() : QString();
}

// Stands in for Qt Quick's own interface and reads the field afresh for every answer, keeping no
// copy of its text. Clients may move the cursor, but their requests to change the selection are
// ignored.
class SecretField final : public QAccessibleObject, public QAccessibleTextInterface {
public:
    explicit SecretField(QQuickItem* item)
        : QAccessibleObject(item) {}

    // The cast holds because the constructor accepts nothing but a QQuickItem.
    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

    QWindow* window() const override { return item()->window(); }

    // The nearest ancestor with an accessible face of its own, else the window.
    QAccessibleInterface* parent() const override {
        QQuickWindow* window = item()->window();
        QQuickItem* content = window ? window->contentItem() : nullptr;
        // Stops before the window's content item, so a field placed directly in the window reports
        // the window itself as its parent.
        for (QQuickItem* ancestor = item()->parentItem(); ancestor && ancestor != content;
             ancestor = ancestor->parentItem()) {
            if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(ancestor)) {
                return found;
            }
        }
        return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name: {
            // Qt Quick empties a field's accessible name when it turns it into a password field.
            const QString given = item()->property(kNameProperty).toString();
            return given.isEmpty() ? attachedText(item(), "name") : given;
        }
        case QAccessible::Description:
            return attachedText(item(), "description");
        case QAccessible::Value:
            return maskedText(item());
        default:
            return {};
        }
    }
    QRect rect() const override {
        const QQuickWindow* window = item()->window();
        if (!window) {
            return {};
        }
        // Goes from item to scene to screen coordinates, since clients expect global ones.
        const QRectF scene = item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
        return QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.editable = !item()->property("readOnly").toBool();
        state.readOnly = !state.editable;
        state.passwordEdit = true;
        state.focusable = true;
        state.focused = item()->hasActiveFocus();
        state.disabled = !item()->isEnabled();
        state.invisible = !item()->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast must come before the conversion to void*: with two base classes, the text
        // interface sits at another address than the object itself.
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
    }

    // Offsets are no secret; the text is the mask.
    void selection(int index, int* start, int* end) const override {
        *start = 0;
        *end = 0;
        if (index == 0 && selectionCount() == 1) {
            *start = item()->property("selectionStart").toInt();
            *end = item()->property("selectionEnd").toInt();
        }
    }
    int selectionCount() const override {
        // Equal ends mean no selection: 2 and 5 count as one, 4 and 4 as none.
        return item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt() ? 1 : 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return item()->property("cursorPosition").toInt(); }
    void setCursorPosition(int position) override { item()->setProperty("cursorPosition", position); }
    QString text(int startOffset, int endOffset) const override {
        // Turns an end offset into a length: 2 to 5 asks for three characters from position 2, all
        // taken from the mask.
        return maskedText(item()).mid(startOffset, endOffset - startOffset);
    }
    // Counted on the masked text, so it agrees with what text() can serve.
    int characterCount() const override { return static_cast<int>(maskedText(item()).size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }
};

// Tried before Qt Quick's own factory (the later one installed is asked first).
QAccessibleInterface* secretFieldFactory(const QString&, QObject* object) {
    // Null lets Qt ask the next factory. The echo mode is judged only at this moment, so a field
    // that turns secret later needs protect().
    if (!isSecretField(object)) {
        return nullptr;
    }
    return new SecretField(static_cast<QQuickItem*>(object));
}

QAccessible::UpdateHandler g_previous = nullptr;

void maskUpdates(QAccessibleEvent* event);

void forward(QAccessibleEvent* event) {
    // The handler that was installed earlier decides by itself what becomes of the event.
    if (g_previous) {
        g_previous(event);
        return;
    }
    // No handler before this one: the event goes where Qt sends it without any, the platform's bridge.
    QAccessible::installUpdateHandler(nullptr);
    // updateAccessibility() gives the event to whichever handler is installed, so with maskUpdates
    // still in place it would come back here without end. The next line restores it for later
    // events.
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&maskUpdates);
}

void maskUpdates(QAccessibleEvent* event) {
    QObject* const object = event->object();
    if (!object || !isSecretField(object)) {
        forward(event);
        return;
    }
    // Done before forwarding, so a client that reacts to the event by asking the field meets the
    // masked interface.
    protect(static_cast<QQuickItem*>(object));
    const QChar mask = maskCharacter(object);
    // Keeps the length, so the change positions in the rebuilt events still fit: "abc" becomes
    // three mask characters.
    const auto masked = [mask](const QString& text) { return QString(text.size(), mask); };
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent safe(object, inserted->changePosition(), masked(inserted->textInserted()));
        forward(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent safe(object, removed->changePosition(), masked(removed->textRemoved()));
        forward(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent safe(object, updated->changePosition(), masked(updated->textRemoved()),
                                        masked(updated->textInserted()));
        forward(&safe);
        return;
    }
    case QAccessible::ValueChanged: {
        // Built from the field's present state; the value carried by the incoming event is not
        // used.
        QAccessibleValueChangeEvent safe(object, maskedText(object));
        forward(&safe);
        return;
    }
    default:
        forward(event);
        return;
    }
}

} // namespace

void protect(QQuickItem* field, const QString& name) {
    if (!field) {
        return;
    }
    // Stored even if the field is not in a password mode yet, as SecretField reads it only when
    // asked for a name. An empty name leaves an earlier one standing.
    if (!name.isEmpty()) {
        field->setProperty(kNameProperty, name);
    }
    protect(field);
}

void protect(QQuickItem* field) {
    if (!field || !isSecretField(field)) {
        return;
    }
    // This also creates the interface if there is none; the factory then yields a SecretField and
    // nothing remains to be replaced.
    QAccessibleInterface* const cached = QAccessible::queryAccessibleInterface(field);
    if (!cached || dynamic_cast<SecretField*>(cached)) {
        return;
    }
    // Made before the field was a password field (Qt Quick makes one while the field is being built): the
    // next question gets this file's face instead.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    // Asking right away makes the factory run and Qt cache the masked interface.
    QAccessible::queryAccessibleInterface(field);
}

void install() {
    static bool installed = false;
    // A second round would store maskUpdates as its own predecessor, and forward() would then call
    // it endlessly.
    if (installed) {
        return;
    }
    installed = true;
    QAccessible::installFactory(&secretFieldFactory);
    g_previous = QAccessible::installUpdateHandler(&maskUpdates);
}

} // namespace tavril::SecretFieldAccessible
