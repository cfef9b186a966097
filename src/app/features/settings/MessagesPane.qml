import QtQuick
import QtQuick.Layouts
import Tavrilon

// The two lists of reminder texts, one message per line.
ColumnLayout {
    id: pane

    required property MessagesPresenter presenter

    objectName: "messagesPane"
    spacing: 18

    SettingsSection {
        header: pane.presenter.texts.activeHeader
        footer: pane.presenter.texts.activeFooter

        MessagesEditor {
            objectName: "activeMessages"
            Layout.fillWidth: true
            Layout.minimumHeight: 180
            accessibleName: pane.presenter.texts.activeEditor
            shown: pane.presenter.activeText
            onEdited: text => pane.presenter.activeText = text
        }

        BorderedButton {
            objectName: "restoreActive"
            text: pane.presenter.texts.restore
            Accessible.name: pane.presenter.texts.restoreActive
            onClicked: pane.presenter.restoreActive()
        }
    }

    SettingsSection {
        header: pane.presenter.texts.idleHeader

        MessagesEditor {
            objectName: "idleMessages"
            Layout.fillWidth: true
            Layout.minimumHeight: 110
            accessibleName: pane.presenter.texts.idleEditor
            shown: pane.presenter.idleText
            onEdited: text => pane.presenter.idleText = text
        }

        BorderedButton {
            objectName: "restoreIdle"
            text: pane.presenter.texts.restore
            Accessible.name: pane.presenter.texts.restoreIdle
            onClicked: pane.presenter.restoreIdle()
        }
    }
}
