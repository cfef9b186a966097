pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The "Entornos" pane: the environments and the editor of the selected one, the client level, and the
// ClickUp timer synchronisation.
ColumnLayout {
    id: root

    required property EnvironmentsPresenter presenter
    // On screen: the pane and its window are visible.
    readonly property bool shown: root.visible && root.Window.window !== null && root.Window.window.visible

    spacing: 18

    // The keyboard was in the editor of the environment just removed, which is gone with it: it goes to
    // "Añadir entorno" rather than nowhere, once the editor is taken down.
    Timer {
        id: afterRemoval

        interval: 0
        onTriggered: addButton.forceActiveFocus(Qt.TabFocusReason)
    }

    onShownChanged: root.presenter.setShown(root.shown)
    Component.onCompleted: root.presenter.setShown(root.shown)
    Component.onDestruction: root.presenter.setShown(false)

    SettingsSection {
        objectName: "environmentsSection"
        Layout.fillWidth: true
        header: "Entornos"
        footer: "Cada entorno es una cuenta de ClickUp (o un workspace) con los espacios que elijas. Cambia de entorno desde el panel con un clic o con Ctrl+1, Ctrl+2…"

        // By count, each row reading its entry: a row stays the same item while its environment is picked,
        // renamed or recoloured, so the keyboard stays on it.
        Repeater {
            model: root.presenter.rows.length

            EnvAccountRow {
                id: accountRow

                required property int index

                objectName: "accountRow"
                Layout.fillWidth: true
                entry: root.presenter.rows[accountRow.index]
                onPicked: root.presenter.select(accountRow.entry.id)
            }
        }

        BorderedButton {
            id: addButton

            objectName: "addEnvironmentButton"
            text: "Añadir entorno"
            icon.source: Icons.source("plus-lg")
            flat: true
            onClicked: root.presenter.addEnvironment()
        }
    }

    // One editor per selected environment: another environment gets a fresh one.
    Repeater {
        model: root.presenter.editor !== null ? [root.presenter.editor] : []

        EnvironmentEditor {
            id: editorView

            required property var modelData

            objectName: "environmentEditor"
            Layout.fillWidth: true
            editor: editorView.modelData
            onRemoving: afterRemoval.restart()
        }
    }

    SettingsSection {
        objectName: "clientsSection"
        Layout.fillWidth: true
        header: "Clientes y tareas"

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: "Cliente / proyecto es la"
                font: Design.bodyFont
            }

            Item { Layout.fillWidth: true }

            DropDown {
                objectName: "clientLevelPicker"
                model: root.presenter.clientLevels
                currentIndex: root.presenter.clientLevelIndex
                Accessible.name: "Cliente / proyecto es la"
                onActivated: index => root.presenter.clientLevelIndex = index
            }
        }
    }

    SettingsSection {
        objectName: "syncSection"
        Layout.fillWidth: true
        header: "Sincronización del contador"
        footer: "Se vigilan los temporizadores de todos los entornos a la vez. Si inicias uno en ClickUp, Tavrilon empieza a contar esa tarea y cambia a su entorno. Y al revés: lo que inicies aquí queda registrado en ClickUp."

        SettingsToggle {
            objectName: "follow"
            Layout.fillWidth: true
            label: "Seguir los temporizadores de ClickUp"
            checked: root.presenter.followTimers
            onToggled: on => root.presenter.followTimers = on
        }

        SettingsToggle {
            objectName: "push"
            Layout.fillWidth: true
            label: "Iniciar y parar también en ClickUp"
            checked: root.presenter.pushTimers
            onToggled: on => root.presenter.pushTimers = on
        }

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: "Comprobar cada"
                font: Design.bodyFont
            }

            Item { Layout.fillWidth: true }

            DropDown {
                objectName: "pollPicker"
                model: root.presenter.pollChoices
                currentIndex: root.presenter.pollIndex
                Accessible.name: "Comprobar cada"
                onActivated: index => root.presenter.pollIndex = index
            }
        }

        RowLayout {
            objectName: "lastPollRow"
            Layout.fillWidth: true
            visible: root.presenter.showLastPoll

            Label {
                text: "Última comprobación"
                font: Design.bodyFont
            }

            Item { Layout.fillWidth: true }

            Text {
                objectName: "lastPollText"
                text: root.presenter.lastPollText
                font: Design.bodyFont
                color: Design.secondaryText
            }
        }

        RowLayout {
            objectName: "syncErrorRow"
            Layout.fillWidth: true
            visible: root.presenter.syncError !== ""
            spacing: 6

            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamation-triangle-fill"
                size: 13
                color: Design.orange
            }

            Text {
                objectName: "syncErrorText"
                Layout.fillWidth: true
                text: root.presenter.syncError
                font: Design.calloutFont
                color: Design.orangeText
                wrapMode: Text.Wrap
            }
        }
    }
}
