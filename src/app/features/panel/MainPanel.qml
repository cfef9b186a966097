import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The task picker: environment chips, running-task header, search field, task list and footer. Typing
// searches, the arrows move the selection, Return activates, Escape closes; the Ctrl shortcuts live in the
// panel's root view.
ColumnLayout {
    id: root

    required property MainPanelPresenter presenter

    spacing: 0

    // Escape closes the panel from any of its controls, as from the search field.
    Keys.onEscapePressed: root.presenter.escapePressed()

    // The arrows move the selection while the keyboard stays in the search field: screen readers are told
    // of the selected row as of a focused one, so it is read as the user moves.
    function followSelection() {
        for (let i = 0; i < list.count; ++i) {
            const row = list.itemAtIndex(i) as PickerRowView
            if (row && row.selected && row.readable) {
                ScreenReader.follow(row.readable)
                return
            }
        }
    }

    function focusSearch(focused) {
        if (focused) {
            searchField.forceActiveFocus()
        } else {
            header.focusMode()
        }
    }

    Connections {
        target: root.presenter

        function onScrollToRow(row) {
            list.positionViewAtIndex(row, ListView.Contain)
        }

        function onSearchFocusRequested(focused) {
            root.focusSearch(focused)
        }
    }

    Component.onCompleted: root.focusSearch(root.presenter.header.mode === PanelState.HeaderMode.Normal)

    AccountSwitcher {
        objectName: "accountSwitcher"
        visible: root.presenter.switcher.visible
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        presenter: root.presenter.switcher
    }

    CurrentTaskHeader {
        id: header

        objectName: "currentTaskHeader"
        Layout.fillWidth: true
        Layout.margins: 16
        presenter: root.presenter.header
        onKeyboardLeft: searchField.forceActiveFocus()
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Design.separator }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 11
        Layout.bottomMargin: 11
        spacing: 8

        SymbolIcon {
            symbol: "search"
            size: 15
            color: Design.secondaryText
        }

        TextField {
            id: searchField

            objectName: "searchField"
            Accessible.name: root.presenter.placeholder
            Layout.fillWidth: true
            text: root.presenter.query
            placeholderText: root.presenter.placeholder
            font: Design.title3Font
            background: null
            padding: 0
            onTextEdited: root.presenter.query = searchField.text

            Keys.onPressed: function(event) {
                if (event.modifiers & Qt.ControlModifier) {
                    return
                }
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    root.presenter.returnPressed()
                    event.accepted = true
                } else if (event.key === Qt.Key_Down) {
                    root.presenter.move(1)
                    root.followSelection()
                    event.accepted = true
                } else if (event.key === Qt.Key_Up) {
                    root.presenter.move(-1)
                    root.followSelection()
                    event.accepted = true
                } else if (event.key === Qt.Key_Escape) {
                    root.presenter.escapePressed()
                    event.accepted = true
                }
            }
        }

        PlainButton {
            id: clearButton

            objectName: "searchClear"
            Accessible.name: "Borrar la búsqueda"
            visible: root.presenter.clearVisible
            focusPolicy: Qt.TabFocus
            implicitWidth: 16
            implicitHeight: 16
            // The button goes with the text: the keyboard goes back to the emptied field.
            onClicked: {
                root.presenter.clearQuery()
                searchField.forceActiveFocus()
            }

            FocusRing {
                shown: clearButton.visualFocus
            }

            contentItem: SymbolIcon {
                symbol: "x-circle-fill"
                size: 14
                color: Design.tertiaryText
            }
        }
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Design.separator }

    ListView {
        id: list

        objectName: "taskList"
        Layout.fillWidth: true
        Layout.preferredHeight: 280
        clip: true
        spacing: 1
        topMargin: 6
        bottomMargin: 6
        leftMargin: 6
        rightMargin: 6
        boundsBehavior: Flickable.StopAtBounds
        model: root.presenter.rows
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // Rows come and go (hiding a task, showing it again, another environment) with an ease standing in
        // for a spring of response 0.5 s and damping fraction 0.85: it settles in about half a second with
        // no visible overshoot.
        readonly property int settleDuration: 500

        add: Transition {
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1
                duration: list.settleDuration
                easing.type: Easing.OutCubic
            }
        }

        remove: Transition {
            NumberAnimation {
                property: "opacity"
                to: 0
                duration: list.settleDuration
                easing.type: Easing.OutCubic
            }
        }

        displaced: Transition {
            NumberAnimation {
                properties: "x,y"
                duration: list.settleDuration
                easing.type: Easing.OutCubic
            }
            // A row displaced while it was still fading in ends fully drawn.
            NumberAnimation {
                property: "opacity"
                to: 1
                duration: list.settleDuration
                easing.type: Easing.OutCubic
            }
        }

        delegate: PickerRowView {
            width: ListView.view.width - 12
        }
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Design.separator }

    PanelFooter {
        objectName: "panelFooter"
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.topMargin: 9
        Layout.bottomMargin: 9
        presenter: root.presenter.footer
    }
}
