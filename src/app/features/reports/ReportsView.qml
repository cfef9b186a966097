import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// Not a bound file: Qt 6.4 refuses to build a ListView's header and footer from bound components ("cannot
// instantiate bound component outside its creation context"), so they read the outer ids directly.
// qmllint disable unqualified
// The reports window: a toolbar (period, custom dates, client level, a new entry, the CSV export), the four
// tiles, the client, task and daily cards and the period's entries by day. Every text and figure comes
// from the presenter; the entry rows are built lazily as they scroll into view.
Rectangle {
    id: root

    required property ReportsPresenter presenter
    // The control the keyboard is on outside the entry editor, and whether it shows its focus ring. The one
    // that opened the editor (the entry row, "Añadir registro") takes the keyboard back when the sheet closes.
    readonly property Item focusedItem: root.Window.activeFocusItem
    property Item focusOutsideEditor
    property bool ringOutsideEditor: false

    color: Design.windowBackground

    // What the keyboard moves to in the body (a legend row, the task list's toggle, an entry) scrolls into
    // view.
    Connections {
        target: root.Window.window

        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            if (item && list.reveal(item))
                list.keptAtTop = list.atYBeginning
        }
    }

    // Any item may have the keyboard; only controls draw a focus ring.
    function showsFocusRing(item): bool {
        return item.visualFocus === true
    }

    // Whether the item is part of the view itself rather than of a popup over it (a menu, a calendar).
    function inView(item): bool {
        for (let up = item; up; up = up.parent) {
            if (up === root)
                return true
        }
        return false
    }

    onFocusedItemChanged: {
        if (!root.presenter.editorOpen && root.focusedItem && root.inView(root.focusedItem)) {
            root.focusOutsideEditor = root.focusedItem
            root.ringOutsideEditor = root.showsFocusRing(root.focusedItem)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: toolbar

            // What the row needs with both action buttons in words (measured on copies outside the row).
            // A narrow window with the custom dates shown has less: the two buttons then keep only their
            // icons, with their help texts and names, instead of pushing the row past the window's edge.
            readonly property real roomNeeded: periodPicker.implicitWidth
                                               + (root.presenter.isCustom
                                                  ? customStart.implicitWidth + customEnd.implicitWidth
                                                    + 2 * toolbar.spacing
                                                  : 0)
                                               + levelPicker.implicitWidth + fullAddButton.implicitWidth
                                               + fullExportButton.implicitWidth + 3 * toolbar.spacing
            // A view not yet given its window's width (0 while it is built) is not narrow: a button squared
            // then kept its square's width in the layout once the window had its real width.
            readonly property bool compact: root.width > 0
                                            && root.width - 2 * toolbar.Layout.margins < toolbar.roomNeeded

            objectName: "reportsToolbar"
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 8

            DropDown {
                id: periodPicker

                objectName: "periodPicker"
                model: root.presenter.periodLabels
                currentIndex: root.presenter.periodIndex
                implicitContentWidthPolicy: ComboBox.WidestText
                Accessible.name: "Periodo"
                onActivated: index => root.presenter.periodIndex = index

                FocusRing {
                    shown: periodPicker.visualFocus
                }
            }

            DateField {
                id: customStart

                objectName: "customStart"
                visible: root.presenter.isCustom
                // What is not on screen is not read either.
                Accessible.ignored: !customStart.visible
                localeName: root.presenter.localeName
                accessibleLabel: "Desde"
                pickerName: "Elegir fecha de inicio del periodo"
                date: root.presenter.customStartDate
                onPicked: day => root.presenter.pickCustomStart(day)
            }

            DateField {
                id: customEnd

                objectName: "customEnd"
                visible: root.presenter.isCustom
                // What is not on screen is not read either.
                Accessible.ignored: !customEnd.visible
                localeName: root.presenter.localeName
                accessibleLabel: "Hasta"
                pickerName: "Elegir fecha de fin del periodo"
                date: root.presenter.customEndDate
                onPicked: day => root.presenter.pickCustomEnd(day)
            }

            Item {
                Layout.fillWidth: true
            }

            // "Agrupar por": one segment per level, the chosen one filled. One stop of the Tab order, on the
            // chosen level; the arrows move along the segments, Space or Return chooses.
            Rectangle {
                id: levelPicker

                // The chosen segment stands apart from the others by its fill and its text, each at 3:1 or
                // more on a light desktop and on a dark one: the accent deep under white text on a light
                // desktop; on a dark one the accent lightened, under the window's own dark colour.
                readonly property bool dark: Design.windowBackground.hslLightness < 0.5
                readonly property color chosenFill: levelPicker.dark ? Design.accentText : Design.selectionFill
                readonly property color chosenText: levelPicker.dark ? Design.windowBackground : "white"

                objectName: "levelPicker"
                implicitWidth: segments.implicitWidth + 4
                implicitHeight: Math.max(segments.implicitHeight + 4, addButton.implicitHeight)
                radius: 6
                color: Design.controlBackground
                border.width: 1
                border.color: Qt.tint(Design.controlBackground, Design.faded(Design.primaryText, 0.35))
                Accessible.role: Accessible.Grouping
                Accessible.name: "Agrupar por"
                Accessible.description: "Qué nivel de ClickUp representa al cliente/proyecto"

                HoverHandler {
                    id: levelHover
                }

                ToolTip.text: "Qué nivel de ClickUp representa al cliente/proyecto"
                ToolTip.visible: levelHover.hovered
                ToolTip.delay: 600

                Row {
                    id: segments

                    anchors.centerIn: parent
                    spacing: 0

                    Repeater {
                        id: levelSegments

                        model: root.presenter.levelLabels

                        PlainButton {
                            id: segment

                            required property int index
                            required property string modelData
                            readonly property bool chosen: root.presenter.levelIndex === segment.index

                            function choose() {
                                if (segment.enabled)
                                    root.presenter.levelIndex = segment.index
                            }
                            function focusNeighbour(step) {
                                const next = levelSegments.itemAt(segment.index + step)
                                if (next)
                                    next.forceActiveFocus(Qt.TabFocusReason)
                            }

                            objectName: "level-" + segment.index
                            text: segment.modelData
                            checkable: true
                            checked: segment.chosen
                            focusPolicy: segment.chosen || segment.activeFocus ? Qt.TabFocus : Qt.NoFocus
                            hoverEnabled: true
                            leftPadding: 12
                            rightPadding: 12
                            implicitWidth: implicitContentWidth + leftPadding + rightPadding
                            implicitHeight: Math.max(implicitContentHeight + 8, addButton.implicitHeight - 4)
                            Accessible.name: segment.text
                            Accessible.checkable: true
                            // Read as checked from the button's own `checked` alone: a second binding of the
                            // same state (Accessible.checked) had screen readers told, as the level changed,
                            // that the segment just left was checked.
                            // Asked through the accessibility bus, the segment chooses its level as a click
                            // does: Qt 6.4 answers a toggle request without doing anything.
                            Accessible.onToggleAction: segment.choose()
                            Accessible.onPressAction: segment.choose()
                            Keys.onReturnPressed: segment.choose()
                            Keys.onEnterPressed: segment.choose()
                            Keys.onLeftPressed: segment.focusNeighbour(-1)
                            Keys.onRightPressed: segment.focusNeighbour(1)
                            // A click on the chosen segment leaves it chosen: the level is the presenter's.
                            onClicked: {
                                segment.choose()
                                segment.checked = Qt.binding(() => segment.chosen)
                            }

                            background: Rectangle {
                                objectName: "levelSegmentFill"
                                radius: 4
                                color: segment.chosen ? levelPicker.chosenFill
                                                      : segment.down ? Qt.tint(Design.controlBackground,
                                                                               Design.faded(Design.primaryText, 0.12))
                                                                     : Design.controlBackground

                                // On the chosen segment the ring runs inside its fill, in the chosen text's
                                // colour: outside, in the accent, it merged with a fill drawn in the accent.
                                FocusRing {
                                    objectName: "levelSegmentRing"
                                    shown: segment.visualFocus
                                    outset: segment.chosen ? -2 : 2
                                    ringColor: segment.chosen ? levelPicker.chosenText : Design.accentText
                                }
                            }

                            contentItem: Text {
                                objectName: "levelSegmentText"
                                text: segment.text
                                font: segment.chosen ? Design.weighted(Design.bodyFont, Font.DemiBold)
                                                     : Design.bodyFont
                                color: segment.chosen ? levelPicker.chosenText : Design.primaryText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
            }

            BorderedButton {
                id: addButton

                objectName: "addEntry"
                text: "Añadir registro"
                Accessible.name: addButton.text
                icon.source: Icons.source("plus-lg")
                display: toolbar.compact ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
                // The style's buttons are at least 100 wide; an icon alone needs a square.
                Layout.preferredWidth: toolbar.compact ? addButton.implicitHeight + 10 : -1
                ToolTip.text: "Añadir un registro manual"
                ToolTip.visible: addButton.hovered
                ToolTip.delay: 600
                onClicked: root.presenter.addEntry()
                Keys.onReturnPressed: addButton.clicked()
                Keys.onEnterPressed: addButton.clicked()

                FocusRing {
                    shown: addButton.visualFocus
                }
            }

            BorderedButton {
                id: exportButton

                objectName: "exportCsv"
                text: "Exportar CSV"
                Accessible.name: exportButton.text
                icon.source: Icons.source("box-arrow-up")
                display: toolbar.compact ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
                // The style's buttons are at least 100 wide; an icon alone needs a square.
                Layout.preferredWidth: toolbar.compact ? exportButton.implicitHeight + 10 : -1
                ToolTip.text: "Exportar los registros del periodo a CSV"
                ToolTip.visible: exportButton.hovered
                ToolTip.delay: 600
                onClicked: root.presenter.chooseExportFile()
                Keys.onReturnPressed: exportButton.clicked()
                Keys.onEnterPressed: exportButton.clicked()

                FocusRing {
                    shown: exportButton.visualFocus
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Design.separator
        }

        // Measuring copies of the two action buttons in words; never shown.
        BorderedButton {
            id: fullAddButton

            visible: false
            Accessible.ignored: true
            text: addButton.text
            icon.source: addButton.icon.source
        }

        BorderedButton {
            id: fullExportButton

            visible: false
            Accessible.ignored: true
            text: exportButton.text
            icon.source: exportButton.icon.source
        }

        Rectangle {
            id: errorBanner

            objectName: "exportErrorBanner"
            Layout.fillWidth: true
            visible: root.presenter.exportError !== ""
            implicitHeight: errorRow.implicitHeight + 16
            color: Design.faded(Design.red, 0.12)

            RowLayout {
                id: errorRow

                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 12
                spacing: 8

                SymbolIcon {
                    symbol: "exclamation-triangle-fill"
                    size: 14
                    color: Design.red
                }

                Text {
                    id: errorText

                    objectName: "exportErrorText"
                    Layout.fillWidth: true
                    // What is not on screen is not read either.
                    Accessible.ignored: !errorBanner.visible
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: errorText.text
                    text: root.presenter.exportError
                    // Read out as it comes, once the banner is on screen (and in the tree).
                    onTextChanged: {
                        if (errorText.text !== "")
                            ScreenReader.announceWhenShown(errorText)
                    }
                    font: Design.bodyFont
                    color: Design.primaryText
                    wrapMode: Text.Wrap
                }

                FlatButton {
                    id: dismissError

                    objectName: "dismissExportError"
                    icon.source: Icons.source("x-circle-fill")
                    Accessible.name: "Cerrar"
                    Accessible.ignored: !errorBanner.visible
                    onClicked: {
                        // The button goes with the banner: the keyboard it held goes back to the export.
                        const hadFocus = dismissError.activeFocus
                        root.presenter.dismissExportError()
                        if (hadFocus)
                            exportButton.forceActiveFocus(Qt.TabFocusReason)
                    }
                    Keys.onReturnPressed: dismissError.clicked()
                    Keys.onEnterPressed: dismissError.clicked()

                    FocusRing {
                        shown: dismissError.visualFocus
                    }
                }
            }
        }

        EntryList {
            id: list

            objectName: "reportsBody"
            presenter: root.presenter
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.presenter.entries
            boundsBehavior: Flickable.StopAtBounds

            // The cards above the rows change height with the figures (when they come in, and with every
            // period: more legend rows, more tasks). The list keeps its first row in place and grows them
            // upwards, which would cut the tiles off a window shown at its top: a window left at its top
            // by the user stays there.
            property bool keptAtTop: true

            onMovementStarted: list.keptAtTop = false
            onMovementEnded: list.keptAtTop = list.atYBeginning
            onOriginYChanged: {
                if (list.keptAtTop)
                    list.positionViewAtBeginning()
            }
            ScrollBar.vertical: ScrollBar {
                id: bodyScrollBar

                policy: ScrollBar.AlwaysOn
                onPressedChanged: list.keptAtTop = !bodyScrollBar.pressed && list.atYBeginning
            }

            header: ColumnLayout {
                width: list.width
                spacing: 20

                RowLayout {
                    objectName: "tiles"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 16

                    StatTile {
                        objectName: "tileTotal"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        title: "Total"
                        value: root.presenter.totalText
                        symbol: "clock"
                    }
                    StatTile {
                        objectName: "tileAverage"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        title: "Media por día activo"
                        value: root.presenter.averageText
                        symbol: "calendar"
                    }
                    StatTile {
                        objectName: "tileClients"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        title: root.presenter.clientsTitle
                        value: root.presenter.clientsText
                        symbol: "people"
                    }
                    StatTile {
                        objectName: "tileTasks"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        title: "Tareas"
                        value: root.presenter.tasksText
                        symbol: "list-check"
                    }
                }

                ColumnLayout {
                    objectName: "emptyState"
                    visible: root.presenter.isEmpty
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.minimumHeight: 320
                    spacing: 10

                    Item {
                        Layout.fillHeight: true
                    }
                    SymbolIcon {
                        Layout.alignment: Qt.AlignHCenter
                        symbol: "pie-chart"
                        size: 40
                        color: Design.secondaryText
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Sin registros en este periodo"
                        font: Design.title2Font
                        color: Design.primaryText
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        objectName: "emptyStateHint"
                        text: "Empieza una tarea desde la bandeja del sistema o añade un registro manual."
                        font: Design.bodyFont
                        color: Design.secondaryText
                        wrapMode: Text.Wrap
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                }

                RowLayout {
                    visible: !root.presenter.isEmpty
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 20

                    ReportCard {
                        id: clientCard

                        objectName: "clientCard"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        title: root.presenter.clientCardTitle

                        ClientBreakdown {
                            width: parent.width
                            presenter: root.presenter.clients
                            backdrop: clientCard.color
                        }
                    }

                    ReportCard {
                        objectName: "taskCard"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        title: root.presenter.taskCardTitle

                        TaskBreakdown {
                            width: parent.width
                            presenter: root.presenter.tasks
                        }
                    }
                }

                ReportCard {
                    id: dailyCard

                    objectName: "dailyCard"
                    visible: !root.presenter.isEmpty && root.presenter.showsDailyChart
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    title: "Por día"

                    DailyChart {
                        objectName: "dailyChart"
                        width: parent.width
                        presenter: root.presenter.daily
                        backdrop: dailyCard.color
                    }
                }

                // The top of the entries card; its rows follow as the list's own items.
                Rectangle {
                    objectName: "entriesCardTop"
                    visible: !root.presenter.isEmpty
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    // Just the title: the first day's header (whose own top padding makes the gap) follows
                    // right under it, so nothing of the title is covered.
                    implicitHeight: entriesCardTitle.y + entriesCardTitle.implicitHeight
                    radius: 12
                    color: Design.controlBackground

                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 12
                        color: Design.controlBackground
                    }

                    Text {
                        id: entriesCardTitle

                        objectName: "entriesCardTitle"
                        x: 18
                        y: 18
                        text: "Registros"
                        font: Design.headlineFont
                        color: Design.primaryText
                    }

                    // The entry rows' stop in the Tab order, after every control of the cards.
                    Item {
                        id: entriesStop

                        objectName: "entriesStop"
                        activeFocusOnTab: true
                        Accessible.ignored: true
                        Component.onCompleted: list.tabStop = entriesStop
                        onActiveFocusChanged: {
                            if (entriesStop.activeFocus)
                                list.enterRows()
                        }
                    }
                }
            }

            footer: Item {
                width: list.width
                height: root.presenter.isEmpty ? 24 : 42

                Rectangle {
                    visible: !root.presenter.isEmpty
                    x: 24
                    width: parent.width - 48
                    height: 18
                    radius: 12
                    color: Design.controlBackground

                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        height: 12
                        color: Design.controlBackground
                    }
                }
            }

            delegate: EntryRowView {
                width: list.width
                presenter: root.presenter
                view: list
            }
        }
    }

    Loader {
        id: editorLoader

        property Item opener
        property bool openerRing: false
        // The sheet was shown (the loader starts inactive: nothing to give back then).
        property bool opened: false

        Timer {
            id: focusGiver

            interval: 0
            onTriggered: editorLoader.giveBackFocus()
        }

        objectName: "editorLoader"
        anchors.fill: parent
        active: root.presenter.editorOpen
        // Once the sheet is gone and the rows are rebuilt: "Eliminar" takes down the row that opened the editor
        // with its entry, and the keyboard then goes to the entry that took its place, or to "Añadir registro"
        // when none is left.
        function giveBackFocus() {
            const opener = editorLoader.opener
            const row = opener as EntryRowView
            // A row whose entry is deleted still stands until the list takes it down.
            const gone = row !== null && root.presenter.entries.keyAt(row.index) !== row.key
            if (opener && opener.visible && !gone)
                opener.forceActiveFocus(editorLoader.openerRing ? Qt.TabFocusReason : Qt.PopupFocusReason)
            else if (!list.focusRow(list.tabRow))
                addButton.forceActiveFocus(Qt.TabFocusReason)
        }

        onActiveChanged: {
            if (editorLoader.active) {
                editorLoader.opened = true
                editorLoader.opener = root.focusOutsideEditor
                editorLoader.openerRing = root.ringOutsideEditor
            } else if (editorLoader.opened) {
                editorLoader.opened = false
                focusGiver.restart()
            }
        }
        sourceComponent: Item {
            EntryEditorSheet {
                editor: root.presenter.editor
                localeName: root.presenter.localeName
                Component.onCompleted: open()
            }
        }
    }
}
