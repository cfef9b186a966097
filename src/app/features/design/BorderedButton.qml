import QtQuick
import QtQuick.Controls

// The bordered push button of every window. Screen readers and UI automation press it through the
// accessibility bus as a click would: Qt 6.4's controls ignore that request unless the item answers it.
Button {
    id: root

    Accessible.onPressAction: {
        if (root.enabled)
            root.clicked();
    }
}
