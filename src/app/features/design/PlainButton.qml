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
}
