import QtQuick
import QtQuick.Controls

// The bordered push button of every window. Screen readers and UI automation press it through the
// accessibility bus as a click would: Qt 6.4's controls ignore that request unless the item answers it.
Button {
    id: root

    // The style leaves symbols in the colour their files are drawn in (black), which vanishes on a dark
    // desktop's buttons: they take the label's colour.
    icon.color: root.palette.buttonText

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
