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

    // The keyboard starts in the time field, its text chosen so that typing replaces it.
    function takeFocus() {
        timeField.forceActiveFocus(Qt.TabFocusReason)
        timeField.selectAll()
    }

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
            Accessible.name: "Empecé a las"
            implicitWidth: 64
            text: root.presenter.draftText
            font: Design.bodyFont
            inputMethodHints: Qt.ImhTime
            horizontalAlignment: TextInput.AlignHCenter

            // Takes a time the user typed. A field left as it shows the draft (Tab through it, Return at
            // once) keeps the draft as it is, its seconds included; a time that cannot be read gives way to
            // the draft's.
            function commit() {
                if (timeField.text !== root.presenter.draftText && !root.presenter.setDraftText(timeField.text))
                    timeField.text = Qt.binding(() => root.presenter.draftText)
            }

            onEditingFinished: timeField.commit()
            Keys.onUpPressed: root.presenter.nudgeMinutes(1)
            Keys.onDownPressed: root.presenter.nudgeMinutes(-1)
            Keys.onReturnPressed: {
                timeField.commit()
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
            id: step0

            objectName: "startStep0"
            text: root.presenter.stepLabels[0]
            font: Design.captionFont
            focusPolicy: Qt.TabFocus
            onClicked: root.presenter.step(0)

            FocusRing {
                shown: step0.visualFocus
            }
        }

        BorderedButton {
            id: step1

            objectName: "startStep1"
            text: root.presenter.stepLabels[1]
            font: Design.captionFont
            focusPolicy: Qt.TabFocus
            onClicked: root.presenter.step(1)

            FocusRing {
                shown: step1.visualFocus
            }
        }

        BorderedButton {
            id: step2

            objectName: "startStep2"
            text: root.presenter.stepLabels[2]
            font: Design.captionFont
            focusPolicy: Qt.TabFocus
            onClicked: root.presenter.step(2)

            FocusRing {
                shown: step2.visualFocus
            }
        }

        BorderedButton {
            id: step3

            objectName: "startStep3"
            text: root.presenter.stepLabels[3]
            font: Design.captionFont
            focusPolicy: Qt.TabFocus
            onClicked: root.presenter.step(3)

            FocusRing {
                shown: step3.visualFocus
            }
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
            id: cancelButton

            objectName: "startCancel"
            Layout.fillWidth: true
            text: "Cancelar"
            focusPolicy: Qt.TabFocus
            onClicked: root.presenter.cancel()

            FocusRing {
                shown: cancelButton.visualFocus
            }
        }

        ProminentButton {
            id: saveButton

            objectName: "startSave"
            Layout.fillWidth: true
            text: "Guardar"
            focusPolicy: Qt.TabFocus
            onClicked: root.presenter.save()

            FocusRing {
                shown: saveButton.visualFocus
            }
        }
    }
}
