import QtQuick
import QtQuick.Layouts
import Tavrilon

// One environment in the pane's list: its colour, name and connection line, whether it is the active one,
// and whether it is the one being edited. The whole rectangle takes the click; Tab stops at it, and Return or
// Space picks it as a click does.
Item {
    id: root

    required property var entry
    signal picked()

    implicitHeight: line.implicitHeight + 4
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.entry.name
    Accessible.description: root.entry.subtitle
    Accessible.onPressAction: root.picked()
    Keys.onReturnPressed: root.picked()
    Keys.onEnterPressed: root.picked()
    Keys.onSpacePressed: root.picked()

    RowLayout {
        id: line

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Rectangle {
            implicitWidth: 12
            implicitHeight: 12
            radius: 6
            color: Design.accountColor(root.entry.colorIndex)
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            Text {
                objectName: "rowName"
                Layout.fillWidth: true
                text: root.entry.name
                font: Design.weighted(Design.bodyFont, root.entry.selected ? Font.DemiBold : Font.Normal)
                color: Design.primaryText
                elide: Text.ElideRight
            }

            Text {
                objectName: "rowSubtitle"
                Layout.fillWidth: true
                visible: text !== ""
                text: root.entry.subtitle
                font: Design.captionFont
                color: Design.secondaryText
                elide: Text.ElideRight
            }
        }

        Text {
            objectName: "rowActive"
            visible: root.entry.active
            text: "Activo"
            font: Design.weighted(Design.captionFont, Font.Medium)
            color: Design.secondaryText
        }

        SymbolIcon {
            objectName: "rowChevron"
            symbol: root.entry.selected ? "chevron-down" : "chevron-right"
            size: 11
            color: Design.tertiaryText
        }
    }

    MouseArea {
        objectName: "rowArea"
        anchors.fill: parent
        onClicked: root.picked()
    }

    FocusRing {
        shown: root.activeFocus
    }
}
