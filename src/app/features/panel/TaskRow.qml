import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// One task as a line of a panel list: the client's dot, the name over the client, the due chip, and the row's
// buttons when selected (or the hidden mark), then the running mark. `actions` is a list of {symbol, help};
// a click on one emits actionTriggered(index).
Rectangle {
    id: root

    property string name
    property string clientName
    property string clientKey
    property string dueText
    property int dueUrgency: -1
    property bool selected: false
    property bool isCurrent: false
    property bool isHidden: false
    property var actions: []
    // Whether Tab stops at the row's buttons. The task picker's rows leave them to their keys (Ctrl+I,
    // Ctrl+H); the hidden tasks' rows, which have none, stop there.
    property int actionFocusPolicy: Qt.NoFocus

    signal actionTriggered(int index)
    // Pressed through the accessibility bus: the caller does what a click on the row does.
    signal activated()

    readonly property color foreground: root.selected ? "white" : Design.primaryText

    implicitHeight: Math.max(34, content.implicitHeight + 8)
    Accessible.role: Accessible.ListItem
    Accessible.name: root.name + (root.clientName !== "" ? ", " + root.clientName : "")
                     + (root.dueText !== "" ? ", " + root.dueText : "")
    Accessible.description: root.isHidden ? "Oculta hoy" : ""
    Accessible.selectable: true
    Accessible.selected: root.selected
    Accessible.onPressAction: root.activated()
    radius: 7
    color: root.selected ? Design.selectionFill : "transparent"

    RowLayout {
        id: content

        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 10

        Rectangle {
            objectName: "taskRowDot"
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: Design.color(root.clientKey)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 1

            Text {
                objectName: "taskRowName"
                Layout.fillWidth: true
                text: root.name
                font: Design.bodyFont
                color: root.foreground
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Text {
                objectName: "taskRowClient"
                Layout.fillWidth: true
                text: root.clientName
                font: Design.captionFont
                color: root.selected ? Design.faded("white", 0.8) : Design.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        DueChip {
            objectName: "taskRowDue"
            visible: root.dueText.length > 0
            text: root.dueText
            urgency: root.dueUrgency
            accented: root.selected
        }

        // A panel opens on a few dozen rows at once, and only the selected one shows its buttons and a few
        // carry a mark: those parts are made when a row shows them, not with every row. Not a bound file:
        // Qt 6.4 cannot make a bound file's components inside a Loader.
        // qmllint disable unqualified
        Row {
            objectName: "taskRowActions"
            visible: root.selected && root.actions.length > 0
            spacing: 4

            // The panels offer one or two buttons per row.
            Repeater {
                model: root.selected ? root.actions : []

                RowActionButton {
                    required property var modelData
                    required property int index

                    objectName: "rowAction-" + modelData.symbol
                    symbol: modelData.symbol
                    help: modelData.help
                    focusPolicy: root.actionFocusPolicy
                    onClicked: root.actionTriggered(index)
                }
            }
        }

        Loader {
            active: !(root.selected && root.actions.length > 0) && root.isHidden
            visible: active

            sourceComponent: SymbolIcon {
                objectName: "taskRowHiddenMark"
                symbol: "eye-slash"
                size: 11
                color: Design.tertiaryText
                Accessible.name: "Oculta hoy"

                ToolTip.text: "Oculta hoy"
                ToolTip.visible: hiddenMarkHover.hovered
                ToolTip.delay: Design.helpDelay

                HoverHandler { id: hiddenMarkHover }
            }
        }

        Loader {
            active: root.isCurrent
            visible: active

            sourceComponent: SymbolIcon {
                id: runningMark

                objectName: "taskRowRunningMark"
                symbol: "soundwave"
                size: 14
                color: root.foreground

                SequentialAnimation on opacity {
                    // Never while the panel is off screen: an endless animation there keeps the program awake.
                    running: runningMark.visible && runningMark.Window.visibility !== Window.Hidden
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.35; duration: 600 }
                    NumberAnimation { to: 1.0; duration: 600 }
                }
            }
        }
        // qmllint enable unqualified
    }
}
