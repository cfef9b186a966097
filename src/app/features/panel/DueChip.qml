import QtQuick
import Tavrilon

// A task's due date as a small capsule, coloured by urgency (0 overdue … 4 later); white on a selected row.
Rectangle {
    id: root

    property string text
    property int urgency: 4
    property bool accented: false

    readonly property color tint: root.accented ? "white"
        : root.urgency === 0 ? Design.red
        : root.urgency === 1 ? Design.orange
        : root.urgency === 2 ? Design.blue
        : Design.secondaryText

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Design.faded(root.tint, root.accented ? 0.22 : root.urgency <= 2 ? 0.14 : 0.12)

    Text {
        id: label

        objectName: "dueChipText"
        anchors.centerIn: parent
        text: root.text
        font: Design.weighted(Design.caption2Font, Font.DemiBold)
        color: root.tint
        wrapMode: Text.NoWrap
    }
}
