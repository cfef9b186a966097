import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The reminder in the bubble: the question with the running time, and the answers. Every text, condition
// and answer comes from the presenter; Return gives the default answer.
FocusScope {
    id: root

    required property ReminderBubble bubble

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 32
    focus: true
    // A notification named by its question, read out when the bubble comes (the window that shows it tells
    // screen readers so), although it does not take the keyboard.
    Accessible.role: Accessible.Notification
    Accessible.name: root.bubble.message

    Keys.onReturnPressed: root.bubble.answerDefault()
    Keys.onEnterPressed: root.bubble.answerDefault()

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            SymbolIcon {
                id: icon

                objectName: "reminderIcon"
                Layout.preferredWidth: 26
                Layout.alignment: Qt.AlignTop
                symbol: root.bubble.symbol
                size: 22
                color: Design.accentText

                // A small bounce each time a question comes up.
                SequentialAnimation on scale {
                    running: true
                    NumberAnimation { from: 1; to: 1.2; duration: 150; easing.type: Easing.OutQuad }
                    NumberAnimation { to: 1; duration: 250; easing.type: Easing.OutBounce }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                Text {
                    objectName: "reminderMessage"
                    Layout.fillWidth: true
                    text: root.bubble.message
                    font: Design.headlineFont
                    color: Design.primaryText
                    wrapMode: Text.Wrap
                }

                Text {
                    objectName: "reminderElapsed"
                    Layout.fillWidth: true
                    visible: root.bubble.isActive
                    text: root.bubble.elapsedText
                    font: Design.subheadlineFont
                    color: Design.secondaryText
                }
            }
        }

        RowLayout {
            objectName: "activeAnswers"
            Layout.fillWidth: true
            visible: root.bubble.isActive
            spacing: 8

            ProminentButton {
                objectName: "confirmButton"
                Layout.fillWidth: true
                text: root.bubble.confirmLabel
                focusPolicy: Qt.NoFocus
                onClicked: root.bubble.confirm()
            }

            BorderedButton {
                objectName: "switchButton"
                Layout.fillWidth: true
                text: root.bubble.switchLabel
                focusPolicy: Qt.NoFocus
                onClicked: root.bubble.switchTask()
            }

            BorderedButton {
                id: completeButton

                objectName: "completeButton"
                Accessible.name: root.bubble.completeHelp
                Layout.preferredWidth: 40
                icon.source: Icons.source("check-circle")
                focusPolicy: Qt.NoFocus
                ToolTip.text: root.bubble.completeHelp
                ToolTip.visible: completeButton.hovered
                ToolTip.delay: Design.helpDelay
                onClicked: root.bubble.complete()
            }

            BorderedButton {
                id: stopButton

                objectName: "stopButton"
                Accessible.name: root.bubble.stopHelp
                Layout.preferredWidth: 40
                icon.source: Icons.source("stop-fill")
                focusPolicy: Qt.NoFocus
                ToolTip.text: root.bubble.stopHelp
                ToolTip.visible: stopButton.hovered
                ToolTip.delay: Design.helpDelay
                onClicked: root.bubble.stop()
            }
        }

        PlainButton {
            id: link

            objectName: "stopAtConfirmationLink"
            Accessible.name: root.bubble.linkText
            Layout.fillWidth: true
            visible: root.bubble.showsLink
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            implicitWidth: link.implicitContentWidth
            implicitHeight: link.implicitContentHeight
            ToolTip.text: root.bubble.linkHelp
            ToolTip.visible: link.hovered
            ToolTip.delay: Design.helpDelay
            onClicked: root.bubble.stopAtLastConfirmation()

            contentItem: Text {
                objectName: "stopAtConfirmationText"
                text: root.bubble.linkText
                font: Design.calloutFont
                color: link.pressed ? Design.secondaryText : Design.accentText
                wrapMode: Text.Wrap
            }
        }

        RowLayout {
            objectName: "idleAnswers"
            Layout.fillWidth: true
            visible: !root.bubble.isActive
            spacing: 8

            ProminentButton {
                objectName: "pickTaskButton"
                Layout.fillWidth: true
                text: root.bubble.switchLabel
                focusPolicy: Qt.NoFocus
                onClicked: root.bubble.switchTask()
            }

            BorderedButton {
                objectName: "dismissButton"
                Layout.fillWidth: true
                text: root.bubble.dismissLabel
                focusPolicy: Qt.NoFocus
                onClicked: root.bubble.dismiss()
            }
        }
    }
}
