pragma ComponentBehavior: Bound

import QtQuick
import Tavrilon

// The rows of the hidden-tasks page, or the message that none is hidden. Made while the page is on screen.
Column {
    id: root

    required property HiddenTasksPage page

    objectName: "hiddenRows"
    width: 360
    spacing: 1
    padding: 6

    // Rows that appear (and the empty message once the last task is shown again) fade in
    // with an ease standing in for a spring of response 0.5 s and damping fraction 0.85.
    add: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 500
            easing.type: Easing.OutCubic
        }
    }

    Repeater {
        model: root.page.rows

        // The shared task row: highlighted, with its buttons, while the pointer is over it or the keyboard is
        // on it or on one of its buttons. Tab stops at each row and at its buttons; Return or Space on the row
        // starts the task, as a click does.
        delegate: Item {
            id: row

            required property var modelData
            // The keyboard is on the row or on one of its buttons.
            readonly property bool keyboardInside: {
                for (let item = row.Window.activeFocusItem; item; item = item.parent) {
                    if (item === row)
                        return true;
                }
                return false;
            }
            readonly property bool selected: root.page.hovered === row.modelData.id || row.keyboardInside

            objectName: "hiddenRow"
            width: 360 - 12
            implicitHeight: taskRow.implicitHeight
            height: implicitHeight

            // On the row as a whole, buttons included: moving onto a button keeps it highlighted.
            HoverHandler {
                onHoveredChanged: hovered ? root.page.enterRow(row.modelData.id)
                                          : root.page.leaveRow(row.modelData.id)
            }

            MouseArea {
                anchors.fill: parent
                onClicked: root.page.activate(row.modelData.id)
            }

            TaskRow {
                id: taskRow

                objectName: "hiddenTaskRow"
                anchors.left: parent.left
                anchors.right: parent.right
                name: row.modelData.name
                clientName: row.modelData.clientName
                clientKey: row.modelData.clientKey
                dueText: row.modelData.dueText
                dueUrgency: row.modelData.dueUrgency
                selected: row.selected
                actions: row.modelData.actions
                actionFocusPolicy: Qt.TabFocus
                activeFocusOnTab: true
                Keys.onReturnPressed: root.page.activate(row.modelData.id)
                Keys.onEnterPressed: root.page.activate(row.modelData.id)
                Keys.onSpacePressed: root.page.activate(row.modelData.id)
                onActivated: root.page.activate(row.modelData.id)
                onActionTriggered: function(index) {
                    if (row.modelData.actions[index].name === "open") {
                        root.page.openTask(row.modelData.id)
                    } else {
                        root.page.unhide(row.modelData.id)
                    }
                }
            }

            // Around the row itself; a focused button of the row draws its own.
            FocusRing {
                shown: taskRow.activeFocus
            }
        }
    }

    Column {
        objectName: "hiddenEmpty"
        visible: root.page.isEmpty
        width: 360 - 12
        topPadding: 40
        bottomPadding: 40
        spacing: 6

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "eye"
            size: 22
            color: Design.tertiaryText
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.page.emptyText
            font: Design.calloutFont
            color: Design.secondaryText
        }
    }
}
