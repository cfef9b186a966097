import QtQuick
import Tavrilon

// A button that stands out from its row: the default answer, or a destructive one given a red tint. Filled
// with its tint, darkened where needed so its white text reads at 4.5:1 or better.
BorderedButton {
    id: root

    property color tint: Design.accent
    readonly property color fill: Design.prominentFill(root.tint)

    palette.buttonText: "white"
    palette.brightText: "white"
    icon.color: "white"

    background: Rectangle {
        objectName: "prominentFill"
        implicitWidth: 80
        implicitHeight: 24
        radius: 4
        color: !root.enabled ? Design.faded(root.fill, 0.45)
            : root.down ? Qt.darker(root.fill, 1.15)
            : root.hovered ? Qt.lighter(root.fill, 1.06) : root.fill
        border.color: Qt.darker(root.fill, 1.2)
    }
}
