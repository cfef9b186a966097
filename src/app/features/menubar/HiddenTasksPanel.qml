pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The panel page of the tasks hidden for today. The rows, the hover, the texts and every action come from
// the page presenter.
FocusScope {
    id: root

    required property HiddenTasksPage page

    implicitWidth: 360
    implicitHeight: column.implicitHeight
    focus: true

    Keys.onEscapePressed: root.page.back()

    ColumnLayout {
        id: column

        width: root.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8

            ToolButton {
                id: backButton

                objectName: "hiddenBack"
                Accessible.name: root.page.backHelp
                icon.source: Icons.source("chevron.backward")
                flat: true
                focusPolicy: Qt.NoFocus
                ToolTip.text: root.page.backHelp
                ToolTip.visible: backButton.hovered
                ToolTip.delay: Design.helpDelay
                onClicked: root.page.back()
            }

            SymbolIcon {
                symbol: "eye.slash"
                size: 15
                color: Design.primaryText
            }

            Text {
                text: root.page.title
                font: Design.headlineFont
                color: Design.primaryText
            }

            Item {
                Layout.fillWidth: true
            }

            ToolButton {
                objectName: "showAllHidden"
                visible: !root.page.isEmpty
                text: root.page.showAllLabel
                flat: true
                focusPolicy: Qt.NoFocus
                onClicked: root.page.unhideAll()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Design.separator
        }

        ScrollView {
            id: scroll

            objectName: "hiddenScroll"
            Layout.fillWidth: true
            Layout.preferredHeight: 280
            contentWidth: scroll.availableWidth

            Column {
                id: rowsColumn

                objectName: "hiddenRows"
                width: 360
                spacing: 1
                padding: 6

                // Rows that appear (and the empty message once the last task is shown again) fade in with an
                // ease standing in for a spring of response 0.5 s and damping fraction 0.85.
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

                    // The shared task row: highlighted, with its buttons, while the pointer is over it.
                    delegate: Item {
                        id: row

                        required property var modelData
                        readonly property bool selected: root.page.hovered === row.modelData.id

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
                            onActionTriggered: function(index) {
                                if (row.modelData.actions[index].name === "open") {
                                    root.page.openTask(row.modelData.id)
                                } else {
                                    root.page.unhide(row.modelData.id)
                                }
                            }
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
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Design.separator
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            text: root.page.footnote
            font: Design.captionFont
            color: Design.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
