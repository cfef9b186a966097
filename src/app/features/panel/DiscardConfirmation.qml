import QtQuick
import QtQuick.Layouts
import Tavrilon

// The header's question before the running time is thrown away.
ColumnLayout {
    id: root

    required property CurrentTaskHeaderPresenter presenter

    spacing: 8

    // Asked from the keyboard or not, the keyboard waits on "Cancelar": Return keeps the time, Tab reaches
    // "Descartar".
    function takeFocus() {
        cancelButton.forceActiveFocus(Qt.TabFocusReason)
    }

    // A question that takes the running time's place: read out as it comes.
    Component.onCompleted: ScreenReader.announceWhenShown(question)

    Text {
        id: question

        objectName: "discardQuestion"
        Layout.fillWidth: true
        Accessible.role: Accessible.AlertMessage
        Accessible.name: question.text
        text: root.presenter.discardQuestion
        font: Design.weighted(Design.subheadlineFont, Font.Medium)
        color: Design.primaryText
        wrapMode: Text.Wrap
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        BorderedButton {
            id: cancelButton

            objectName: "discardCancel"
            Layout.fillWidth: true
            text: "Cancelar"
            focusPolicy: Qt.TabFocus
            onClicked: root.presenter.cancelDiscard()

            FocusRing {
                shown: cancelButton.visualFocus
            }
        }

        ProminentButton {
            id: confirmButton

            objectName: "discardConfirm"
            Layout.fillWidth: true
            text: "Descartar"
            icon.source: Icons.source("trash")
            tint: Design.red
            focusPolicy: Qt.TabFocus
            onClicked: root.presenter.confirmDiscard()

            FocusRing {
                shown: confirmButton.visualFocus
            }
        }
    }
}
