import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The reminder in the bubble: the question with the running time, and the answers. Every text, condition
// and answer comes from the presenter.
//
// By keyboard (the bubble has it once the hot key or a nudge gives it): the keyboard starts on the first
// answer; Tab and Shift+Tab, or the arrows, go round every answer; Return or Space gives the answer that has
// the keyboard, never another one; Escape closes the bubble as the automatic close does. Each answer draws
// its ring whenever it has the keyboard: the bubble is reached by keys alone.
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

    Keys.onEscapePressed: root.bubble.dismiss()
    Keys.onPressed: event => {
        const forward = event.key === Qt.Key_Right || event.key === Qt.Key_Down;
        const backward = event.key === Qt.Key_Left || event.key === Qt.Key_Up;
        if (!forward && !backward)
            return;
        event.accepted = true;
        const from = root.Window.activeFocusItem;
        const next = from ? from.nextItemInFocusChain(forward) : null;
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }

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
                id: confirmButton

                objectName: "confirmButton"
                Layout.fillWidth: true
                text: root.bubble.confirmLabel
                focus: root.bubble.isActive
                focusPolicy: Qt.TabFocus
                onClicked: root.bubble.confirm()

                FocusRing {
                    shown: confirmButton.activeFocus
                }
            }

            BorderedButton {
                id: switchButton

                objectName: "switchButton"
                Layout.fillWidth: true
                text: root.bubble.switchLabel
                focusPolicy: Qt.TabFocus
                onClicked: root.bubble.switchTask()

                FocusRing {
                    shown: switchButton.activeFocus
                }
            }

            BorderedButton {
                id: completeButton

                objectName: "completeButton"
                Accessible.name: root.bubble.completeHelp
                Layout.preferredWidth: 40
                icon.source: Icons.source("check-circle")
                focusPolicy: Qt.TabFocus
                ToolTip.text: root.bubble.completeHelp
                ToolTip.visible: completeButton.hovered
                ToolTip.delay: Design.helpDelay
                onClicked: root.bubble.complete()

                FocusRing {
                    shown: completeButton.activeFocus
                }
            }

            BorderedButton {
                id: stopButton

                objectName: "stopButton"
                Accessible.name: root.bubble.stopHelp
                Layout.preferredWidth: 40
                icon.source: Icons.source("stop-fill")
                focusPolicy: Qt.TabFocus
                ToolTip.text: root.bubble.stopHelp
                ToolTip.visible: stopButton.hovered
                ToolTip.delay: Design.helpDelay
                onClicked: root.bubble.stop()

                FocusRing {
                    shown: stopButton.activeFocus
                }
            }
        }

        PlainButton {
            id: link

            objectName: "stopAtConfirmationLink"
            Accessible.name: root.bubble.linkText
            Layout.fillWidth: true
            visible: root.bubble.showsLink
            focusPolicy: Qt.TabFocus
            hoverEnabled: true
            implicitWidth: link.implicitContentWidth
            implicitHeight: link.implicitContentHeight
            ToolTip.text: root.bubble.linkHelp
            ToolTip.visible: link.hovered
            ToolTip.delay: Design.helpDelay
            onClicked: root.bubble.stopAtLastConfirmation()

            FocusRing {
                shown: link.activeFocus
            }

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
                id: pickTaskButton

                objectName: "pickTaskButton"
                Layout.fillWidth: true
                text: root.bubble.switchLabel
                focus: !root.bubble.isActive
                focusPolicy: Qt.TabFocus
                onClicked: root.bubble.switchTask()

                FocusRing {
                    shown: pickTaskButton.activeFocus
                }
            }

            BorderedButton {
                id: dismissButton

                objectName: "dismissButton"
                Layout.fillWidth: true
                text: root.bubble.dismissLabel
                focusPolicy: Qt.TabFocus
                onClicked: root.bubble.dismiss()

                FocusRing {
                    shown: dismissButton.activeFocus
                }
            }
        }
    }
}
