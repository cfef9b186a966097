import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The start-time editor inside the running-task header: the time field, the quick steps back, the running
// time the new start gives and the preview of the entries it would cut or remove.
ColumnLayout {
    id: root

    required property StartTimeEditorPresenter presenter

    spacing: 10

    // Each time the editor comes on screen its "now" is taken afresh: made on screen, or shown again.
    Component.onCompleted: {
        if (root.visible) {
            root.presenter.shown()
        }
    }
    onVisibleChanged: {
        if (root.visible) {
            root.presenter.shown()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Text {
            text: "Empecé a las"
            font: Design.bodyFont
            color: Design.primaryText
        }

        TextField {
            id: timeField

            objectName: "startTimeField"
            implicitWidth: 64
            text: root.presenter.draftText
            font: Design.bodyFont
            inputMethodHints: Qt.ImhTime
            horizontalAlignment: TextInput.AlignHCenter
            onEditingFinished: {
                if (!root.presenter.setDraftText(timeField.text)) {
                    timeField.text = root.presenter.draftText
                }
            }
            Keys.onUpPressed: root.presenter.nudgeMinutes(1)
            Keys.onDownPressed: root.presenter.nudgeMinutes(-1)
            Keys.onReturnPressed: {
                root.presenter.setDraftText(timeField.text)
                root.presenter.save()
            }
            Keys.onEscapePressed: root.presenter.cancel()
        }

        Item { Layout.fillWidth: true }

        Text {
            objectName: "startRunningText"
            text: root.presenter.runningText
            font: Design.bodyFont
            color: Design.secondaryText
        }
    }

    RowLayout {
        spacing: 6

        BorderedButton {
            objectName: "startStep0"
            text: root.presenter.stepLabels[0]
            font: Design.captionFont
            focusPolicy: Qt.NoFocus
            onClicked: root.presenter.step(0)
        }

        BorderedButton {
            objectName: "startStep1"
            text: root.presenter.stepLabels[1]
            font: Design.captionFont
            focusPolicy: Qt.NoFocus
            onClicked: root.presenter.step(1)
        }

        BorderedButton {
            objectName: "startStep2"
            text: root.presenter.stepLabels[2]
            font: Design.captionFont
            focusPolicy: Qt.NoFocus
            onClicked: root.presenter.step(2)
        }

        BorderedButton {
            objectName: "startStep3"
            text: root.presenter.stepLabels[3]
            font: Design.captionFont
            focusPolicy: Qt.NoFocus
            onClicked: root.presenter.step(3)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: root.presenter.cutText.length > 0
        spacing: 5

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            symbol: "scissors"
            size: 11
            color: Design.secondaryText
        }

        Text {
            objectName: "startCutText"
            Layout.fillWidth: true
            text: root.presenter.cutText
            font: Design.captionFont
            color: Design.secondaryText
            wrapMode: Text.Wrap
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: root.presenter.removalText.length > 0
        spacing: 5

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            symbol: "dash-circle"
            size: 11
            color: Design.secondaryText
        }

        Text {
            objectName: "startRemovalText"
            Layout.fillWidth: true
            text: root.presenter.removalText
            font: Design.captionFont
            color: Design.secondaryText
            wrapMode: Text.Wrap
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        BorderedButton {
            objectName: "startCancel"
            Layout.fillWidth: true
            text: "Cancelar"
            focusPolicy: Qt.NoFocus
            onClicked: root.presenter.cancel()
        }

        ProminentButton {
            objectName: "startSave"
            Layout.fillWidth: true
            text: "Guardar"
            focusPolicy: Qt.NoFocus
            onClicked: root.presenter.save()
        }
    }
}
