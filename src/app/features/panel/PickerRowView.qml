import QtQuick
import Tavrilon

// One entry of the panel's task list: a section title, a task row or the create row. The pointer selects a
// row only when it really moves; a click selects and activates.
Item {
    id: root

    required property MainPanelPresenter presenter
    required property int index
    required property string kind
    required property string rowId
    required property string title
    required property string clientName
    required property string clientKey
    required property string dueText
    required property int dueUrgency
    required property bool selected
    required property bool isCurrent
    required property bool isHidden
    required property var actions
    required property int selectableIndex
    // What screen readers read for this row: the task row or the create row; none for a section title.
    readonly property Item readable: root.kind === "task" ? taskRow.item as Item
                                   : root.kind === "create" ? createRow.item as Item : null

    objectName: "row-" + root.rowId
    implicitHeight: root.kind === "header" ? headerText.implicitHeight + 13
        : root.kind === "task" ? taskRow.implicitHeight : 34

    MouseArea {
        anchors.fill: parent
        enabled: root.kind !== "header"
        hoverEnabled: true
        onPositionChanged: function(mouse) {
            const global = mapToGlobal(mouse.x, mouse.y)
            root.presenter.pointerMoved(root.selectableIndex, global.x, global.y)
        }
        onClicked: root.presenter.clickRow(root.selectableIndex)
    }

    Text {
        id: headerText

        visible: root.kind === "header"
        Accessible.role: Accessible.Heading
        Accessible.name: headerText.text
        Accessible.ignored: root.kind !== "header"
        x: 10
        y: 10
        width: parent.width - 20
        text: root.kind === "header" ? root.title : ""
        font: Design.weighted(Design.captionFont, Font.DemiBold)
        color: Design.secondaryText
        elide: Text.ElideRight
    }

    // Only the part this row's kind draws is made: a list opens on a few dozen rows at once. Not a bound file:
    // Qt 6.4 cannot make a bound file's components inside a Loader.
    // qmllint disable unqualified
    Loader {
        id: taskRow

        active: root.kind === "task"
        visible: active
        anchors.left: parent.left
        anchors.right: parent.right

        sourceComponent: TaskRow {
            name: root.title
            clientName: root.clientName
            clientKey: root.clientKey
            dueText: root.dueText
            dueUrgency: root.dueUrgency
            selected: root.selected
            isCurrent: root.isCurrent
            isHidden: root.isHidden
            actions: root.actions
            onActionTriggered: function(actionIndex) { root.presenter.runRowAction(root.index, actionIndex) }
            onActivated: root.presenter.clickRow(root.selectableIndex)
        }
    }

    Loader {
        id: createRow

        active: root.kind === "create"
        visible: active
        anchors.fill: parent

        sourceComponent: Rectangle {
            radius: 7
            color: root.selected ? Design.selectionFill : "transparent"
            Accessible.role: Accessible.ListItem
            Accessible.name: root.title
            Accessible.selectable: true
            Accessible.selected: root.selected
            Accessible.onPressAction: root.presenter.clickRow(root.selectableIndex)

            Row {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "plus-circle-fill"
                    size: 15
                    color: root.selected ? "white" : Design.accentText
                }

                Text {
                    objectName: "createRowLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, root.width - 110)
                    text: root.title
                    font: Design.bodyFont
                    color: root.selected ? "white" : Design.primaryText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            Text {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: root.presenter.newTaskShortcutText
                font: Design.captionFont
                color: root.selected ? Design.faded("white", 0.8) : Design.secondaryText
            }
        }
    }
    // qmllint enable unqualified
}
