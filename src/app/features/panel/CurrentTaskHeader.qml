pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The top block of the panel's main page: idle message, or the running task with its clock, start and
// buttons; in its place the discard question or the start-time editor.
Item {
    id: root

    required property CurrentTaskHeaderPresenter presenter

    implicitHeight: root.presenter.running ? running.implicitHeight : idle.implicitHeight

    // The running task's block went away (nothing runs any more) with the keyboard on one of its controls:
    // Qt Quick leaves the keyboard on a hidden item, where typing goes nowhere, so the panel takes it back.
    signal keyboardLeft()

    function holdsKeyboard(item: Item): bool {
        for (let focused = root.Window.activeFocusItem; focused; focused = focused.parent) {
            if (focused === item)
                return true
        }
        return false
    }

    // The keyboard goes to the question or the editor that took the buttons' place (the button that led
    // there is gone); with neither on screen, to the header itself, out of the search field.
    function focusMode() {
        if (questionLoader.item)
            (questionLoader.item as DiscardConfirmation).takeFocus();
        else if (editorLoader.item)
            (editorLoader.item as StartTimeEditor).takeFocus();
        else
            root.forceActiveFocus();
    }

    RowLayout {
        id: idle

        objectName: "headerIdle"
        visible: !root.presenter.running
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        SymbolIcon {
            symbol: "stopwatch"
            size: 26
            color: Design.secondaryText
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "headerIdleTitle"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: root.presenter.idleTitle
                font: Design.headlineFont
                color: Design.primaryText
            }

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: root.presenter.idleSubtitle
                font: Design.subheadlineFont
                color: Design.secondaryText
            }
        }
    }

    ColumnLayout {
        id: running

        objectName: "headerRunning"
        visible: root.presenter.running
        // Only the header turning idle counts: the whole page hidden (another page, the panel closing)
        // leaves the keyboard to whoever shows next.
        onVisibleChanged: {
            if (!running.visible && root.presenter && !root.presenter.running && root.holdsKeyboard(running))
                root.keyboardLeft()
        }
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4

                RowLayout {
                    spacing: 6

                    AccountBadge {
                        objectName: "headerAccountBadge"
                        visible: root.presenter.showAccountBadge
                        name: root.presenter.accountName
                        colorIndex: root.presenter.accountColorIndex
                        help: root.presenter.accountHelp
                    }

                    ClientBadge {
                        objectName: "headerClientBadge"
                        name: root.presenter.clientName
                        key: root.presenter.clientKey
                    }
                }

                Text {
                    objectName: "headerTaskName"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: root.presenter.taskName
                    font: Design.headlineFont
                    color: Design.primaryText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop | Qt.AlignRight
                spacing: 2

                Item {
                    Layout.alignment: Qt.AlignRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: clock.text
                    implicitWidth: clockDigits.implicitWidth
                    implicitHeight: clock.implicitHeight

                    // The clock's text, for reading; what is drawn are the characters below.
                    Text {
                        id: clock

                        objectName: "headerClock"
                        anchors.right: parent.right
                        text: root.presenter.clockText
                        font: Design.clockFont
                        color: Design.primaryText
                        opacity: 0
                    }

                    // Each changed digit rolls: the old one slides up and out, the new one in from below.
                    Row {
                        id: clockDigits

                        anchors.right: parent.right

                        Repeater {
                            model: clock.text.length

                            delegate: Item {
                                id: cell

                                required property int index
                                readonly property string character: clock.text.charAt(cell.index)
                                property string last: cell.character

                                implicitWidth: current.implicitWidth
                                implicitHeight: current.implicitHeight
                                clip: true

                                onCharacterChanged: {
                                    previous.text = cell.last
                                    cell.last = cell.character
                                    // Unseen, a digit just changes: a hidden window runs no animation.
                                    if (cell.Window.visibility !== Window.Hidden)
                                        roll.restart()
                                }

                                Text {
                                    id: previous

                                    y: -cell.height
                                    font: clock.font
                                    color: clock.color
                                }

                                Text {
                                    id: current

                                    text: cell.character
                                    font: clock.font
                                    color: clock.color
                                }

                                ParallelAnimation {
                                    id: roll

                                    NumberAnimation {
                                        target: current
                                        property: "y"
                                        from: cell.height
                                        to: 0
                                        duration: 250
                                        easing.type: Easing.OutCubic
                                    }
                                    NumberAnimation {
                                        target: previous
                                        property: "y"
                                        from: 0
                                        to: -cell.height
                                        duration: 250
                                        easing.type: Easing.OutCubic
                                    }
                                }
                            }
                        }
                    }
                }

                PlainButton {
                    id: startButton

                    objectName: "headerStartButton"
                    Layout.alignment: Qt.AlignRight
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    implicitWidth: implicitContentWidth
                    implicitHeight: implicitContentHeight
                    Accessible.name: root.presenter.startText
                    Accessible.description: "Cambiar la hora de inicio"
                    ToolTip.text: "Cambiar la hora de inicio"
                    ToolTip.visible: startButton.hovered
                    ToolTip.delay: Design.helpDelay
                    onClicked: root.presenter.editStart()

                    FocusRing {
                        shown: startButton.visualFocus
                    }

                    contentItem: Row {
                        spacing: 3

                        Text {
                            objectName: "headerStartText"
                            text: root.presenter.startText
                            font: Design.captionFont
                            color: Design.secondaryText
                        }

                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "pencil"
                            size: 10
                            color: Design.secondaryText
                        }
                    }
                }
            }
        }

        RowLayout {
            objectName: "headerButtons"
            Layout.fillWidth: true
            visible: root.presenter.mode === PanelState.HeaderMode.Normal
            spacing: 8

            BorderedButton {
                id: stopButton

                objectName: "headerStop"
                Layout.fillWidth: true
                text: "Parar"
                icon.source: Icons.source("stop-fill")
                focusPolicy: Qt.TabFocus
                ToolTip.text: "Parar el contador y guardar el tiempo (Ctrl+.)"
                ToolTip.visible: hovered
                ToolTip.delay: Design.helpDelay
                onClicked: root.presenter.stop()

                FocusRing {
                    shown: stopButton.visualFocus
                }
            }

            BorderedButton {
                id: completeButton

                objectName: "headerComplete"
                Layout.fillWidth: true
                text: "Completar"
                icon.source: Icons.source("check-circle")
                focusPolicy: Qt.TabFocus
                ToolTip.text: root.presenter.completeHelp
                ToolTip.visible: hovered
                ToolTip.delay: Design.helpDelay
                onClicked: root.presenter.complete()

                FocusRing {
                    shown: completeButton.visualFocus
                }
            }

            BorderedButton {
                id: discardButton

                objectName: "headerDiscard"
                Accessible.name: "Descartar"
                Layout.preferredWidth: 40
                icon.source: Icons.source("trash")
                focusPolicy: Qt.TabFocus
                ToolTip.text: "Descartar este tiempo: se para el contador y no se guarda"
                ToolTip.visible: hovered
                ToolTip.delay: Design.helpDelay
                onClicked: root.presenter.askDiscard()

                FocusRing {
                    shown: discardButton.visualFocus
                }
            }

            BorderedButton {
                id: infoButton

                objectName: "headerInfo"
                Accessible.name: "Ver la tarea en ClickUp"
                Layout.preferredWidth: 40
                visible: root.presenter.showInfo
                icon.source: Icons.source("info-circle")
                focusPolicy: Qt.TabFocus
                ToolTip.text: "Ver la tarea en ClickUp"
                ToolTip.visible: hovered
                ToolTip.delay: Design.helpDelay
                onClicked: root.presenter.openTask()

                FocusRing {
                    shown: infoButton.visualFocus
                }
            }
        }

        // The question and the editor are made when asked for, not with every opening of the panel. They load
        // by file: Qt 6.4 cannot make this file's bound components inside a Loader.
        Loader {
            id: questionLoader

            Layout.fillWidth: true
            active: root.presenter.mode === PanelState.HeaderMode.ConfirmDiscard
            visible: active
            Component.onCompleted: setSource("DiscardConfirmation.qml",
                                             { objectName: "discardConfirmation", presenter: root.presenter })
            onLoaded: root.focusMode()
        }

        Loader {
            id: editorLoader

            Layout.fillWidth: true
            active: root.presenter.mode === PanelState.HeaderMode.EditStart && root.presenter.running
            visible: active
            Component.onCompleted: setSource("StartTimeEditor.qml",
                                             { objectName: "startTimeEditor", presenter: root.presenter.editor })
            onLoaded: root.focusMode()
        }
    }
}
