import QtQuick
import Tavrilon

// A task's due date as a small capsule, coloured by urgency (DueLabel.Urgency); white on a selected row.
Rectangle {
    id: root

    property string text
    property int urgency: DueLabel.Urgency.Later
    property bool accented: false

    readonly property color tint: root.accented ? "white"
        : root.urgency === DueLabel.Urgency.Overdue ? Design.red
        : root.urgency === DueLabel.Urgency.Today ? Design.orange
        : root.urgency === DueLabel.Urgency.Tomorrow ? Design.blue
        : Design.secondaryText

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Design.faded(root.tint, root.accented ? 0.22 : root.urgency <= DueLabel.Urgency.Tomorrow ? 0.14 : 0.12)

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
