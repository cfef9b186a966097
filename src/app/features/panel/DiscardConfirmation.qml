import QtQuick
import QtQuick.Layouts
import Tavrilon

// The header's question before the running time is thrown away.
ColumnLayout {
    id: root

    required property CurrentTaskHeaderPresenter presenter

    spacing: 8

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
            objectName: "discardCancel"
            Layout.fillWidth: true
            text: "Cancelar"
            focusPolicy: Qt.NoFocus
            onClicked: root.presenter.cancelDiscard()
        }

        ProminentButton {
            objectName: "discardConfirm"
            Layout.fillWidth: true
            text: "Descartar"
            icon.source: Icons.source("trash")
            tint: Design.red
            focusPolicy: Qt.NoFocus
            onClicked: root.presenter.confirmDiscard()
        }
    }
}
