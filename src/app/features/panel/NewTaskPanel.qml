import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The panel page that creates a task and starts it at once. Texts, conditions and the creation itself come
// from the page presenter.
FocusScope {
    id: root

    required property NewTaskPage page

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 32

    Keys.onEscapePressed: root.page.back()

    Connections {
        target: root.page

        // The caret lands in the name field one turn after each focus request.
        function onFocusRequested() {
            focusLater.restart();
        }
    }

    Component.onCompleted: focusLater.restart()

    Timer {
        id: focusLater

        interval: 0
        // Only the page on screen takes the keyboard: a page built hidden must not take it from the picker.
        onTriggered: if (root.visible) nameField.forceActiveFocus()
    }

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: root.width - 32
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            FlatButton {
                id: backButton

                objectName: "newTaskBack"
                Accessible.name: "Volver"
                icon.source: Icons.source("chevron-left")
                flat: true
                focusPolicy: Qt.TabFocus
                onClicked: root.page.back()

                FocusRing {
                    shown: backButton.visualFocus
                }
            }

            Text {
                text: root.page.title
                font: Design.headlineFont
                color: Design.primaryText
            }

            Item {
                Layout.fillWidth: true
            }

            AccountBadge {
                objectName: "newTaskAccountBadge"
                visible: root.page.showsAccountBadge
                name: root.page.accountName
                colorIndex: root.page.accountColorIndex
            }
        }

        TextField {
            id: nameField

            objectName: "newTaskName"
            Layout.fillWidth: true
            placeholderText: root.page.namePlaceholder
            // The placeholder reaches assistive technologies only as a description: the field is named.
            Accessible.name: root.page.namePlaceholder
            text: root.page.newTaskName
            font: Design.bodyFont
            onTextEdited: root.page.newTaskName = nameField.text
            onAccepted: root.page.create()
        }

        RowLayout {
            objectName: "newTaskListRow"
            Layout.fillWidth: true
            visible: root.page.showsListChoice
            spacing: 8

            Text {
                text: root.page.listLabel
                font: Design.bodyFont
                color: Design.primaryText
            }

            Item {
                Layout.fillWidth: true
            }

            DropDown {
                id: listPicker

                objectName: "newTaskList"
                Layout.maximumWidth: 240
                Layout.preferredWidth: 240
                model: root.page.listChoices
                textRole: "title"
                valueRole: "id"
                currentIndex: root.page.listIndex
                displayText: root.page.listIndex < 0 ? "" : currentText
                Accessible.name: root.page.listLabel
                focusPolicy: Qt.TabFocus
                onActivated: index => root.page.chooseList(index)

                FocusRing {
                    shown: listPicker.visualFocus
                }
            }
        }

        RowLayout {
            objectName: "newTaskNotice"
            Layout.fillWidth: true
            visible: !root.page.showsListChoice
            spacing: 6

            SymbolIcon {
                symbol: root.page.noticeSymbol !== "" ? root.page.noticeSymbol : "info-circle"
                size: 13
                color: Design.secondaryText
            }

            Text {
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: root.page.notice
                font: Design.calloutFont
                color: Design.secondaryText
                wrapMode: Text.Wrap
            }
        }

        RowLayout {
            objectName: "newTaskError"
            Layout.fillWidth: true
            visible: root.page.createError !== ""
            spacing: 6

            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamation-triangle-fill"
                size: 13
                color: Design.red
            }

            Text {
                objectName: "newTaskErrorText"
                Layout.fillWidth: true
                text: root.page.createError
                font: Design.calloutFont
                color: Design.redText
                wrapMode: Text.Wrap
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }

            ProminentButton {
                id: createButton

                objectName: "newTaskCreate"
                text: root.page.createLabel
                enabled: root.page.canCreate
                focusPolicy: Qt.TabFocus
                onClicked: root.page.create()

                FocusRing {
                    shown: createButton.visualFocus
                }

                BusyIndicator {
                    objectName: "newTaskSpinner"
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    running: root.page.isCreating && root.Window.visibility !== Window.Hidden
                    visible: root.page.isCreating
                }
            }
        }
    }
}
