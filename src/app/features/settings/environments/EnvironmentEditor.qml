pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The editor of the selected environment: name, colour and activation; the ClickUp account; spaces and
// tasks while connected; removal.
ColumnLayout {
    id: root

    required property EnvironmentEditorPresenter editor

    // The removal is confirmed: this editor and the control that had the keyboard go with the environment.
    signal removing()

    spacing: 18

    SettingsSection {
        objectName: "environmentSection"
        Layout.fillWidth: true
        header: root.editor.header

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                text: "Nombre"
                font: Design.bodyFont
            }

            TextField {
                id: nameField

                objectName: "nameField"
                Layout.fillWidth: true
                text: root.editor.name
                Accessible.name: "Nombre"
                onTextEdited: root.editor.name = text
                onAccepted: root.editor.saveName()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                text: "Color"
                font: Design.bodyFont
            }

            Item { Layout.fillWidth: true }

            Row {
                spacing: 8

                Repeater {
                    model: Design.paletteCount

                    PlainButton {
                        id: swatch

                        required property int index

                        objectName: "swatch" + swatch.index
                        implicitWidth: 16
                        implicitHeight: 16
                        focusPolicy: Qt.TabFocus
                        Accessible.name: "Color " + (swatch.index + 1)
                        onClicked: root.editor.chooseColor(swatch.index)

                        contentItem: Rectangle {
                            radius: 8
                            color: Design.accountColor(swatch.index)
                        }

                        Rectangle {
                            objectName: "swatchRing"
                            visible: root.editor.colorIndex === swatch.index
                            anchors.fill: parent
                            anchors.margins: -3
                            radius: width / 2
                            color: "transparent"
                            border.width: 2
                            border.color: Design.faded(Design.primaryText, 0.6)
                        }

                        // Round, outside the chosen colour's ring.
                        FocusRing {
                            shown: swatch.visualFocus
                            outset: 6
                            radius: width / 2
                        }
                    }
                }
            }
        }

        BorderedButton {
            objectName: "useNowButton"
            visible: root.editor.showUseButton
            text: "Usar este entorno ahora"
            onClicked: root.editor.useNow()
        }
    }

    SettingsSection {
        objectName: "accountSection"
        Layout.fillWidth: true
        header: "Cuenta de ClickUp"
        footer: root.editor.accountFooter

        // Not connected: the token, its hint, where to find it and the connection.
        ColumnLayout {
            Layout.fillWidth: true
            visible: !root.editor.connected
            spacing: 8

            RowLayout {
                Layout.fillWidth: true

                Label {
                    text: "Token personal"
                    font: Design.bodyFont
                }

                TextField {
                    objectName: "tokenField"
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    placeholderText: root.editor.tokenPrompt
                    text: root.editor.token
                    Accessible.name: "Token personal"
                    onTextEdited: root.editor.token = text
                    onAccepted: root.editor.connectToClickUp()
                    Component.onCompleted: root.editor.protectSecretField(this, "Token personal")
                }

                BorderedButton {
                    objectName: "pasteButton"
                    text: "Pegar"
                    icon.source: Icons.source("clipboard")
                    // Tab stops here; a click leaves the caret in the field, where Return connects.
                    focusPolicy: Qt.TabFocus
                    hoverEnabled: true
                    ToolTip.text: "Pegar el token desde el portapapeles"
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    onClicked: root.editor.paste()
                }
            }

            Text {
                objectName: "tokenHint"
                Layout.fillWidth: true
                visible: root.editor.tokenHint !== ""
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: root.editor.tokenHint
                font: Design.captionFont
                color: root.editor.tokenHintWarning ? Design.orangeText : Design.secondaryText
                wrapMode: Text.Wrap
            }

            RowLayout {
                Layout.fillWidth: true

                Text {
                    id: helpLink

                    objectName: "tokenHelpLink"
                    text: "¿Dónde encuentro mi token?"
                    font.family: Design.calloutFont.family
                    font.pixelSize: Design.calloutFont.pixelSize
                    font.underline: helpArea.containsMouse || helpLink.activeFocus
                    color: Design.accentText
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: root.editor.openTokenHelp()
                    Keys.onReturnPressed: root.editor.openTokenHelp()
                    Keys.onEnterPressed: root.editor.openTokenHelp()
                    Keys.onSpacePressed: root.editor.openTokenHelp()

                    FocusRing {
                        shown: helpLink.activeFocus
                    }

                    MouseArea {
                        id: helpArea

                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.editor.openTokenHelp()
                    }
                }

                Item { Layout.fillWidth: true }

                BusyIndicator {
                    objectName: "connectingIndicator"
                    visible: root.editor.connecting
                    running: visible
                    implicitWidth: 18
                    implicitHeight: 18
                }

                BorderedButton {
                    objectName: "connectButton"
                    text: "Conectar"
                    highlighted: true
                    enabled: root.editor.canConnect
                    onClicked: root.editor.connectToClickUp()
                }
            }
        }

        // Connected: who and where, and the way out. Long names wrap: the user reads whom they connected as.
        RowLayout {
            Layout.fillWidth: true
            visible: root.editor.connected
            spacing: 12

            SymbolIcon {
                symbol: "check-circle-fill"
                size: 22
                color: Design.green
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "connectedUser"
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: root.editor.userLine
                    font: Design.headlineFont
                    color: Design.primaryText
                    wrapMode: Text.Wrap
                }

                Text {
                    objectName: "connectedTeam"
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: text === ""
                    text: root.editor.teamLine
                    font: Design.bodyFont
                    color: Design.secondaryText
                    wrapMode: Text.Wrap
                }
            }

            BorderedButton {
                objectName: "disconnectButton"
                text: "Desconectar"
                palette.buttonText: Design.redText
                onClicked: root.editor.disconnectFromClickUp()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: root.editor.showPicker

            Label {
                text: "Workspace"
                font: Design.bodyFont
            }

            Item { Layout.fillWidth: true }

            DropDown {
                objectName: "workspacePicker"
                Layout.preferredWidth: 220
                model: root.editor.pickerRows
                currentIndex: root.editor.pickerIndex
                Accessible.name: "Workspace"
                onActivated: index => root.editor.chooseWorkspace(index)
            }
        }

        RowLayout {
            objectName: "connectionError"
            Layout.fillWidth: true
            visible: root.editor.error !== ""
            spacing: 6

            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamation-triangle-fill"
                size: 13
                color: Design.red
            }

            // An alert: a screen reader reads it out when it comes on screen or its text changes.
            Text {
                objectName: "connectionErrorText"
                Layout.fillWidth: true
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                text: root.editor.error
                // A message quotes ClickUp's own words: never read as markup.
                textFormat: Text.PlainText
                font: Design.calloutFont
                color: Design.redText
                wrapMode: Text.Wrap
            }
        }
    }

    SettingsSection {
        objectName: "spacesSection"
        Layout.fillWidth: true
        visible: root.editor.connected
        header: "Espacios y tareas"
        footer: "Solo verás y podrás crear tareas en los espacios marcados."

        SettingsToggle {
            objectName: "allSpaces"
            Layout.fillWidth: true
            label: "Todos los espacios"
            checked: root.editor.allSpaces
            onToggled: on => root.editor.setAllSpaces(on)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            visible: !root.editor.allSpaces
            spacing: 2

            BusyIndicator {
                objectName: "spacesIndicator"
                visible: root.editor.loadingSpaces
                running: visible
                implicitWidth: 16
                implicitHeight: 16
            }

            Repeater {
                model: root.editor.spaceRows

                SettingsToggle {
                    id: spaceToggle

                    required property var modelData

                    objectName: "space"
                    Layout.fillWidth: true
                    label: spaceToggle.modelData.name
                    checked: spaceToggle.modelData.on
                    onToggled: on => root.editor.setSpace(spaceToggle.modelData.id, on)
                }
            }
        }

        SettingsToggle {
            objectName: "onlyMine"
            Layout.fillWidth: true
            label: "Solo tareas asignadas a mí"
            checked: root.editor.onlyMyTasks
            onToggled: on => root.editor.setOnlyMyTasks(on)
        }

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: "Tareas cargadas"
                font: Design.bodyFont
            }

            Item { Layout.fillWidth: true }

            Text {
                objectName: "countsText"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: root.editor.countsText
                font: Design.bodyFont
                color: Design.secondaryText
            }

            BorderedButton {
                objectName: "refreshButton"
                text: root.editor.refreshingTasks ? "" : "Actualizar"
                enabled: !root.editor.refreshingTasks
                Accessible.name: "Actualizar"
                onClicked: root.editor.refreshTasks()

                BusyIndicator {
                    anchors.centerIn: parent
                    visible: root.editor.refreshingTasks
                    running: visible
                    width: 16
                    height: 16
                }
            }
        }

        RowLayout {
            objectName: "refreshError"
            Layout.fillWidth: true
            visible: root.editor.refreshError !== ""
            spacing: 6

            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamation-triangle-fill"
                size: 13
                color: Design.orange
            }

            Text {
                Layout.fillWidth: true
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                text: root.editor.refreshError
                font: Design.calloutFont
                color: Design.orangeText
                wrapMode: Text.Wrap
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true

        BorderedButton {
            objectName: "deleteButton"
            text: "Eliminar entorno…"
            palette.buttonText: Design.redText
            onClicked: root.editor.askDelete()
        }
    }

    // A popup is no layout item: it lives in a hidden placeholder that takes no room (the popup itself is
    // shown over the window whatever its placeholder does).
    Item {
        visible: false

        Dialog {
            id: deleteDialog

            objectName: "deleteDialog"
            parent: Overlay.overlay
            x: parent ? (parent.width - width) / 2 : 0
            y: parent ? (parent.height - height) / 2 : 0
            width: 360
            modal: true
            leftPadding: 16
            rightPadding: 16
            title: root.editor.deleteTitle
            closePolicy: Popup.CloseOnEscape
            onClosed: {
                if (root.editor.confirmDelete)
                    root.editor.cancelDelete();
            }

            header: Label {
                objectName: "deleteTitle"
                topPadding: 16
                leftPadding: 16
                rightPadding: 16
                text: deleteDialog.title
                font: Design.headlineFont
                // The whole name of what is about to go, however long.
                wrapMode: Text.Wrap
            }

            Text {
                objectName: "deleteMessage"
                width: deleteDialog.availableWidth
                text: "Se olvida su conexión y su token. Tus registros de tiempo se conservan."
                font: Design.bodyFont
                color: Design.primaryText
                wrapMode: Text.Wrap
            }

            footer: Item {
                implicitHeight: dialogButtons.implicitHeight + 24

                RowLayout {
                    id: dialogButtons

                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    BorderedButton {
                        objectName: "deleteCancel"
                        text: "Cancelar"
                        onClicked: deleteDialog.close()
                    }

                    BorderedButton {
                        objectName: "deleteConfirm"
                        text: "Eliminar"
                        palette.buttonText: Design.redText
                        onClicked: {
                            deleteDialog.close();
                            root.removing();
                            root.editor.confirmDeletion();
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: root.editor

        function onChanged() {
            if (root.editor.confirmDelete && !deleteDialog.opened)
                deleteDialog.open();
            else if (!root.editor.confirmDelete && deleteDialog.visible)
                deleteDialog.close();
        }
    }
}
