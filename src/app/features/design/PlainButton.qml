import QtQuick
import QtQuick.Controls

// A button that draws itself (a row, a chip, a symbol). Pressed through the accessibility bus it acts as a
// click would: Qt 6.4's controls ignore that request unless the item answers it.
AbstractButton {
    id: root

    Accessible.onPressAction: {
        if (root.enabled)
            root.clicked();
    }

    // Return and Enter act on the focused button as Space does: Qt 6.4's controls answer Space alone. A
    // button that handles Return itself keeps its own handler (it runs first and takes the key).
    Keys.onPressed: event => {
        const activation = event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
        if (!activation || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
            return;
        event.accepted = true;
        if (root.enabled && !event.isAutoRepeat)
            root.clicked();
    }
}
