import QtQuick
import QtQuick.Layouts
import Tavrilon

// The task card's content: one row per task with its client, time, share and a bar against the largest
// task, the first twelve until the toggle shows them all. The card around it, with its title, is the
// reports window's.
Item {
    id: root

    required property TaskBreakdownPresenter presenter

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        // Rows that come in (unfolding the list, a task's first minutes) fade in rather than pop up.
        add: Transition {
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1
                duration: 200
            }
        }

        Repeater {
            model: root.presenter.rows

            delegate: ColumnLayout {
                id: taskRow

                required property string name
                required property string subtitle
                required property string durationText
                required property string percentText
                required property real barFraction
                required property color barColor

                objectName: "taskBreakdownRow"
                Accessible.role: Accessible.ListItem
                Accessible.name: taskRow.name + (taskRow.subtitle !== "" ? ", " + taskRow.subtitle : "")
                                 + ", " + taskRow.durationText + ", " + taskRow.percentText
                width: parent ? parent.width : 0
                spacing: 5

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    Column {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 1

                        Text {
                            id: taskName

                            objectName: "taskBreakdownName"
                            width: parent.width
                            text: taskRow.name
                            font: Design.bodyFont
                            color: Design.primaryText
                            maximumLineCount: 1
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "taskBreakdownClient"
                            width: parent.width
                            visible: taskRow.subtitle.length > 0
                            text: taskRow.subtitle
                            font: Design.captionFont
                            color: Design.secondaryText
                            maximumLineCount: 1
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                    }

                    Text {
                        objectName: "taskBreakdownDuration"
                        Layout.alignment: Qt.AlignTop
                        text: taskRow.durationText
                        font: Design.bodyFont
                        color: Design.primaryText
                    }

                    Text {
                        objectName: "taskBreakdownPercent"
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 40
                        horizontalAlignment: Text.AlignRight
                        text: taskRow.percentText
                        font: Design.bodyFont
                        color: Design.secondaryText
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 5

                    Rectangle {
                        objectName: "taskBreakdownBar"
                        width: Math.max(parent.width * taskRow.barFraction, 4)
                        height: parent.height
                        radius: height / 2
                        gradient: Gradient {
                            orientation: Gradient.Horizontal

                            GradientStop {
                                position: 0
                                color: Qt.lighter(taskRow.barColor, 1.25)
                            }

                            GradientStop {
                                position: 1
                                color: taskRow.barColor
                            }
                        }
                    }
                }
            }
        }

        PlainButton {
            id: toggle

            objectName: "taskBreakdownToggle"
            visible: root.presenter.toggleVisible
            text: root.presenter.toggleText
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            padding: 0
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight
            Accessible.name: toggle.text
            Accessible.ignored: !toggle.visible
            Keys.onReturnPressed: toggle.clicked()
            Keys.onEnterPressed: toggle.clicked()
            onClicked: root.presenter.toggleShowAll()

            FocusRing {
                shown: toggle.visualFocus
            }

            contentItem: Text {
                text: toggle.text
                font.family: Design.bodyFont.family
                font.pixelSize: Design.bodyFont.pixelSize
                font.underline: toggle.hovered
                color: Design.accentText
            }
        }
    }
}
