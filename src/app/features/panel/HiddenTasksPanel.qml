pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The panel page of the tasks hidden for today. The rows, the hover, the texts and every action come from
// the page presenter.
FocusScope {
    id: root

    required property HiddenTasksPage page

    implicitWidth: 360
    implicitHeight: column.implicitHeight
    focus: true

    Keys.onEscapePressed: root.page.back()

    // A row the keyboard reaches below or above the list's window comes into view.
    FocusInView {
        flickable: scroll.contentItem as Flickable
    }
    // Made as it comes on screen: it takes the keyboard (for Esc) at once.
    Component.onCompleted: root.forceActiveFocus()

    ColumnLayout {
        id: column

        width: root.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8

            FlatButton {
                id: backButton

                objectName: "hiddenBack"
                Accessible.name: root.page.backHelp
                icon.source: Icons.source("chevron-left")
                flat: true
                focusPolicy: Qt.TabFocus
                ToolTip.text: root.page.backHelp
                ToolTip.visible: backButton.hovered
                ToolTip.delay: Design.helpDelay
                onClicked: root.page.back()

                FocusRing {
                    shown: backButton.visualFocus
                }
            }

            SymbolIcon {
                symbol: "eye-slash"
                size: 15
                color: Design.primaryText
            }

            Text {
                text: root.page.title
                font: Design.headlineFont
                color: Design.primaryText
            }

            Item {
                Layout.fillWidth: true
            }

            FlatButton {
                id: showAllButton

                objectName: "showAllHidden"
                visible: !root.page.isEmpty
                text: root.page.showAllLabel
                flat: true
                focusPolicy: Qt.TabFocus
                onClicked: root.page.unhideAll()

                FocusRing {
                    shown: showAllButton.visualFocus
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Design.separator
        }

        ScrollView {
            id: scroll

            objectName: "hiddenScroll"
            Layout.fillWidth: true
            Layout.preferredHeight: 280
            contentWidth: scroll.availableWidth

            // The rows are worked out and drawn only while the page is on screen, and as it comes on screen
            // they are there from its first frame: they arrive with the list, so only rows that appear later
            // fade in.
            Loader {
                id: rowsLoader

                objectName: "hiddenRowsLoader"
                active: root.visible
                width: 360

                Component.onCompleted: rowsLoader.setSource("HiddenTasksRows.qml", {"page": root.page})
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Design.separator
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            text: root.page.footnote
            font: Design.captionFont
            color: Design.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
