pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// One line of the entries card: a day's header with its total, or an entry with its client colour, task,
// client and note, times and duration. A double click edits the entry; its context menu edits it, opens
// its task in ClickUp and deletes it at once. By keyboard the rows are one stop of the Tab order: the arrows
// go from entry to entry, Return or Space edits, Delete deletes as the menu's "Eliminar" does, and the Menu
// key or Shift+F10 opens the menu.
Item {
    id: root

    required property ReportsPresenter presenter
    required property int index
    // The list the row stands in, which keeps the keyboard's place among the rows.
    property EntryList view: null
    required property string kind
    required property string key
    required property string dayTitle
    required property string dayTotal
    required property string taskName
    required property string subtitle
    required property color clientColor
    required property string times
    required property string duration
    required property bool fromClickUp
    required property bool canOpenTask

    readonly property bool isDay: root.kind === "day"

    function openMenu() {
        menu.fromKeyboard = true
        menu.chose = false
        menu.popup(hit, 0, hit.height)
    }

    objectName: root.isDay ? "dayHeader" : "entryRow"
    implicitHeight: root.isDay ? 38 : 47
    Accessible.role: Accessible.ListItem
    Accessible.name: root.taskName + (root.subtitle !== "" ? ", " + root.subtitle : "") + ", " + root.dayTitle + ", "
                     + root.times + ", " + root.duration
    Accessible.ignored: root.isDay
    Accessible.onPressAction: root.presenter.editEntry(root.key)

    Keys.onTabPressed: root.view.leaveRows(true)
    Keys.onBacktabPressed: root.view.leaveRows(false)
    Keys.onUpPressed: root.view.focusNext(root.index, -1)
    Keys.onDownPressed: root.view.focusNext(root.index, 1)
    Keys.onReturnPressed: root.presenter.editEntry(root.key)
    Keys.onEnterPressed: root.presenter.editEntry(root.key)
    Keys.onSpacePressed: root.presenter.editEntry(root.key)
    Keys.onDeletePressed: root.view.deleteAt(root.index)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            root.openMenu()
            event.accepted = true
        }
    }
    onActiveFocusChanged: {
        if (root.activeFocus && root.view)
            root.view.keyRow = root.index
    }

    // The card's background, continued behind every row.
    Rectangle {
        x: 24
        width: root.width - 48
        height: root.height
        color: Design.controlBackground
    }

    RowLayout {
        visible: root.isDay
        Accessible.role: Accessible.Heading
        Accessible.name: root.dayTitle + ", " + root.dayTotal
        Accessible.ignored: !root.isDay
        x: 42
        width: root.width - 84
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6

        Text {
            objectName: "dayTitle"
            Layout.fillWidth: true
            text: root.dayTitle
            font: Design.weighted(Design.subheadlineFont, Font.DemiBold)
            color: Design.primaryText
            elide: Text.ElideRight
        }

        Text {
            objectName: "dayTotal"
            text: root.dayTotal
            font: Design.subheadlineFont
            color: Design.secondaryText
        }
    }

    Item {
        visible: !root.isDay
        x: 42
        width: root.width - 84
        height: root.height

        MouseArea {
            id: hit

            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onDoubleClicked: mouse => {
                if (mouse.button === Qt.LeftButton)
                    root.presenter.editEntry(root.key)
            }
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton)
                    menu.popup()
            }
        }

        RowLayout {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            spacing: 12

            Rectangle {
                objectName: "clientBar"
                implicitWidth: 3
                implicitHeight: 30
                radius: 2
                color: root.clientColor
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                Text {
                    objectName: "entryTask"
                    Layout.fillWidth: true
                    text: root.taskName
                    font: Design.bodyFont
                    color: Design.primaryText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Text {
                    objectName: "entrySubtitle"
                    Layout.fillWidth: true
                    text: root.subtitle
                    font: Design.captionFont
                    color: Design.secondaryText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            SymbolIcon {
                id: clickUpMark

                objectName: "fromClickUp"
                visible: root.fromClickUp
                symbol: "arrow-repeat"
                size: 11
                color: Design.tertiaryText

                HoverHandler {
                    id: markHover
                }

                ToolTip.text: "Iniciado desde ClickUp"
                ToolTip.visible: markHover.hovered
                ToolTip.delay: 600
            }

            Text {
                objectName: "entryTimes"
                text: root.times
                font: Design.calloutFont
                color: Design.secondaryText
            }

            Text {
                objectName: "entryDuration"
                Layout.preferredWidth: 52
                horizontalAlignment: Text.AlignRight
                text: root.duration
                font: Design.weighted(Design.calloutFont, Font.Medium)
                color: Design.primaryText
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Design.separator
            opacity: 0.5
        }

        FocusRing {
            objectName: "entryFocusRing"
            outset: 0
            anchors.leftMargin: -6
            anchors.rightMargin: -6
            shown: root.activeFocus
        }

        Menu {
            id: menu

            // Opened from the keyboard and closed without a choice (Escape), the menu gives the row back the
            // keyboard, with its ring: the window would otherwise keep it nowhere in particular.
            property bool fromKeyboard: false
            property bool chose: false

            objectName: "entryMenu"
            onClosed: {
                if (menu.fromKeyboard && !menu.chose)
                    root.forceActiveFocus(Qt.TabFocusReason)
                menu.fromKeyboard = false
            }

            MenuItem {
                objectName: "menuEdit"
                text: "Editar…"
                onTriggered: {
                    menu.chose = true
                    root.presenter.editEntry(root.key)
                }
            }
            MenuItem {
                objectName: "menuOpenTask"
                text: "Ver la tarea en ClickUp"
                visible: root.canOpenTask
                height: root.canOpenTask ? implicitHeight : 0
                onTriggered: {
                    menu.chose = true
                    root.presenter.openTask(root.key)
                }
            }
            MenuSeparator {}
            MenuItem {
                objectName: "menuDelete"
                text: "Eliminar"
                palette.text: Design.redText
                onTriggered: {
                    menu.chose = true
                    root.presenter.deleteEntry(root.key)
                }
            }
        }
    }
}
