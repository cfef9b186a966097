import QtQuick
import QtQuick.Controls

// A borderless button (a back arrow, a close mark, a month step). Pressed through the accessibility bus it
// acts as a click would: Qt 6.4's controls ignore that request unless the item answers it.
ToolButton {
    id: root

    Accessible.onPressAction: {
        if (root.enabled)
            root.clicked();
    }
}
