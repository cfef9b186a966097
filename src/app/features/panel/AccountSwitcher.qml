pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tavrilon

// The environment chips above the running-task header; a click makes that environment the active one.
Flickable {
    id: root

    required property AccountSwitcherPresenter presenter

    implicitHeight: chips.implicitHeight + 2
    contentWidth: chips.implicitWidth
    contentHeight: chips.implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    clip: true

    // The environment whose chip had the keyboard when it was chosen: the chips are made afresh for the new
    // active environment, and the new chip takes the keyboard back rather than nothing having it.
    property string keyboardOn: ""

    Row {
        id: chips

        y: 1
        spacing: 6

        Repeater {
            model: root.presenter.chips

            delegate: PlainButton {
                id: chip

                required property var modelData

                readonly property color tint: Design.accountColor(chip.modelData.colorIndex)

                objectName: "accountChip-" + chip.modelData.name
                Accessible.name: chip.modelData.name
                Accessible.description: chip.modelData.help
                Accessible.checkable: true
                Accessible.checked: chip.modelData.active
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                bottomPadding: 4
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                ToolTip.text: chip.modelData.help
                ToolTip.visible: chip.hovered
                ToolTip.delay: Design.helpDelay
                onClicked: {
                    root.keyboardOn = chip.activeFocus ? chip.modelData.id : ""
                    chip.modelData.switcher.select(chip.modelData.id)
                }
                Component.onCompleted: {
                    if (root.keyboardOn !== "" && root.keyboardOn === chip.modelData.id) {
                        root.keyboardOn = ""
                        chip.forceActiveFocus(Qt.TabFocusReason)
                    }
                }
                // A chip the keyboard reaches comes into view in the row.
                onActiveFocusChanged: {
                    if (!chip.activeFocus)
                        return;
                    if (chip.x < root.contentX)
                        root.contentX = chip.x;
                    else if (chip.x + chip.width > root.contentX + root.width)
                        root.contentX = chip.x + chip.width - root.width;
                }

                // Inside the capsule: the row's edges cut anything drawn outside the chips.
                FocusRing {
                    shown: chip.visualFocus
                    outset: 0
                    radius: height / 2
                }

                background: Rectangle {
                    radius: height / 2

                    // The chips are drawn afresh when the active environment changes; the newly active one's
                    // highlight comes in with an ease standing in for a spring of response 0.2 s and damping
                    // fraction 0.85.
                    NumberAnimation on opacity {
                        running: chip.modelData.active
                        from: 0
                        to: 1
                        duration: 200
                        easing.type: Easing.OutCubic
                    }

                    color: chip.modelData.active ? Design.faded(chip.tint, 0.18) : "transparent"
                    border.width: 1
                    border.color: chip.modelData.active ? Design.faded(chip.tint, 0.55)
                                                        : Design.faded(Design.secondaryText, 0.25)
                }

                contentItem: Row {
                        spacing: 5

                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7
                            height: 7
                            radius: 3.5
                            color: chip.tint
                        }

                        Text {
                            text: chip.modelData.name
                            font: chip.modelData.active ? Design.weighted(Design.calloutFont, Font.DemiBold)
                                                        : Design.calloutFont
                            color: chip.modelData.active ? Design.primaryText : Design.secondaryText
                        }
                }
            }
        }
    }
}
