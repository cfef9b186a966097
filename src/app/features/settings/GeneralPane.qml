import QtQuick
import QtQuick.Layouts
import Tavrilon

// Launching at login, the status item's display and the keyboard shortcuts.
ColumnLayout {
    id: pane

    required property GeneralPresenter presenter

    objectName: "generalPane"
    spacing: 18

    SettingsSection {
        SettingsToggle {
            objectName: "launchAtLogin"
            Layout.fillWidth: true
            label: pane.presenter.texts.login
            checked: pane.presenter.launchAtLogin
            onToggled: on => pane.presenter.launchAtLogin = on
        }

        Text {
            objectName: "loginError"
            Layout.fillWidth: true
            visible: pane.presenter.loginError !== ""
            text: pane.presenter.loginError
            font: Design.calloutFont
            color: Design.redText
            wrapMode: Text.Wrap
        }
    }

    SettingsSection {
        header: pane.presenter.texts.menuBarHeader

        SettingsToggle {
            objectName: "showSeconds"
            Layout.fillWidth: true
            label: pane.presenter.texts.seconds
            checked: pane.presenter.showSeconds
            onToggled: on => pane.presenter.showSeconds = on
        }

        SettingsToggle {
            objectName: "showTask"
            Layout.fillWidth: true
            label: pane.presenter.texts.task
            checked: pane.presenter.showTask
            onToggled: on => pane.presenter.showTask = on
        }

        RowLayout {
            objectName: "maxChars"
            Layout.fillWidth: true
            visible: pane.presenter.showTask
            spacing: 6

            Text {
                objectName: "maxCharsLabel"
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: pane.presenter.maxCharsLabel
                font: Design.bodyFont
                color: Design.primaryText
                wrapMode: Text.Wrap
            }

            BorderedButton {
                objectName: "maxCharsShorten"
                text: pane.presenter.texts.shortenSymbol
                implicitWidth: 30
                enabled: pane.presenter.canShorten
                Accessible.name: pane.presenter.texts.shorten
                onClicked: pane.presenter.shorten()
            }

            BorderedButton {
                objectName: "maxCharsLengthen"
                text: pane.presenter.texts.lengthenSymbol
                implicitWidth: 30
                enabled: pane.presenter.canLengthen
                Accessible.name: pane.presenter.texts.lengthen
                onClicked: pane.presenter.lengthen()
            }
        }
    }

    SettingsSection {
        header: pane.presenter.texts.shortcutsHeader

        Repeater {
            model: pane.presenter.shortcuts

            RowLayout {
                id: shortcutRow

                required property var modelData
                required property int index

                objectName: "shortcut-" + index
                Layout.fillWidth: true
                spacing: 10
                // One line read as it is seen: what the keys do, then the keys.
                Accessible.role: Accessible.StaticText
                Accessible.name: shortcutRow.modelData.label + ": " + shortcutRow.modelData.keys

                Text {
                    Accessible.ignored: true
                    Layout.fillWidth: true
                    text: shortcutRow.modelData.label
                    font: Design.bodyFont
                    color: Design.primaryText
                    elide: Text.ElideRight
                }

                Text {
                    Accessible.ignored: true
                    text: shortcutRow.modelData.keys
                    font: Design.bodyFont
                    color: Design.secondaryText
                }
            }
        }
    }
}
