import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// Not a bound file: Qt 6.4's MonthGrid hands its cells their day through context properties, which it
// cannot set on a bound delegate's context.
// qmllint disable unqualified
// A date (and, with `withTime`, an hour and minute) shown on a button that opens a month calendar in a
// popup. The weeks start on the locale's first day; month and weekday names are the locale's. `picked` tells
// the chosen value; the field itself shows what its owner hands back.
BorderedButton {
    id: root

    property date date: new Date()
    property int hour: 0
    property int minute: 0
    property bool withTime: false
    property string localeName: "es_ES"
    property string accessibleLabel
    // What screen readers call the open calendar, e.g. "Elegir fecha de inicio".
    property string pickerName: "Elegir fecha"
    // Days before this one are not offered (invalid: no lower bound).
    property date minimumDate
    // The day the keyboard stands on in the open calendar: arrows move it, Return picks it.
    property date focusDay: new Date()
    // Whether the field showed its focus ring when it opened the calendar: it shows it again when it
    // takes the keyboard back.
    property bool openedByKeyboard: false

    signal picked(date day, int hour, int minute)

    readonly property var pickerLocale: Qt.locale(root.localeName)

    text: root.withTime
          ? root.date.toLocaleDateString(root.pickerLocale, Locale.ShortFormat) + " "
            + root.hour + ":" + (root.minute < 10 ? "0" : "") + root.minute
          : root.date.toLocaleDateString(root.pickerLocale, Locale.ShortFormat)
    icon.source: Icons.source("calendar")
    Accessible.name: root.accessibleLabel + " " + root.text

    // Return acts on the focused field as Space and a click do: it opens the calendar.
    Keys.onReturnPressed: root.openPicker()
    Keys.onEnterPressed: root.openPicker()
    onClicked: root.openPicker()

    function openPicker() {
        root.openedByKeyboard = root.visualFocus
        root.focusDay = new Date(root.date.getFullYear(), root.date.getMonth(), root.date.getDate())
        root.showMonthOf(root.focusDay)
        hourBox.value = root.hour
        minuteBox.value = root.minute
        popup.open()
    }

    function showMonthOf(day: date) {
        grid.month = day.getMonth()
        grid.year = day.getFullYear()
    }

    function sameDay(a: date, b: date): bool {
        return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth()
               && a.getDate() === b.getDate()
    }

    function dayAllowed(day: date): bool {
        if (isNaN(root.minimumDate.getTime()))
            return true
        const floor = new Date(root.minimumDate.getFullYear(), root.minimumDate.getMonth(),
                               root.minimumDate.getDate())
        return day.getTime() >= floor.getTime()
    }

    // Calendar days, not 24-hour steps: a day across a clock change is still one day.
    function moveFocusDays(days: int) {
        root.focusDay = new Date(root.focusDay.getFullYear(), root.focusDay.getMonth(),
                                 root.focusDay.getDate() + days)
        root.showMonthOf(root.focusDay)
    }

    // The same day of another month, or that month's last day when it is shorter.
    function moveFocusMonths(months: int) {
        const first = new Date(root.focusDay.getFullYear(), root.focusDay.getMonth() + months, 1)
        const length = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate()
        root.focusDay = new Date(first.getFullYear(), first.getMonth(),
                                 Math.min(root.focusDay.getDate(), length))
        root.showMonthOf(root.focusDay)
    }

    function pickDay(day: date) {
        if (!root.dayAllowed(day))
            return
        root.focusDay = new Date(day.getFullYear(), day.getMonth(), day.getDate())
        root.showMonthOf(root.focusDay)
        root.picked(day, hourBox.value, minuteBox.value)
        // A date alone is done once picked; with a time the calendar stays for the hour and minute.
        if (!root.withTime)
            popup.close()
    }

    Popup {
        id: popup

        objectName: "datePopup"
        // A popup takes its colours from the window, where the style keeps its own light ones: it takes the
        // field's, which follow the desktop, so the calendar is dark on a dark desktop.
        palette: root.palette
        y: root.height + 4
        padding: 10
        modal: false
        focus: true

        // The field that opened the calendar takes the keyboard back, rather than nothing having it.
        onClosed: root.forceActiveFocus(root.openedByKeyboard ? Qt.TabFocusReason : Qt.PopupFocusReason)

        // The calendar as screen readers meet it: a dialog named after its field (the popup itself is not
        // in their tree).
        ColumnLayout {
            spacing: 6
            Accessible.role: Accessible.Dialog
            Accessible.name: root.pickerName

            RowLayout {
                Layout.fillWidth: true

                FlatButton {
                    objectName: "previousMonth"
                    icon.source: Icons.source("chevron-left")
                    Accessible.name: "Mes anterior"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: root.moveFocusMonths(-1)
                }

                Label {
                    id: monthTitle

                    objectName: "monthTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.pickerLocale.standaloneMonthName(grid.month, Locale.LongFormat) + " " + grid.year
                    font: Design.headlineFont
                }

                FlatButton {
                    objectName: "nextMonth"
                    icon.source: Icons.source("chevron-right")
                    Accessible.name: "Mes siguiente"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: root.moveFocusMonths(1)
                }
            }

            DayOfWeekRow {
                id: weekdays

                objectName: "weekdayRow"
                Layout.fillWidth: true

                // Smaller and lighter than the days, so "sáb" and "dom" do not run together.
                delegate: Text {
                    text: model.shortName
                    font: Design.subheadlineFont
                    color: Design.secondaryText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            // Month names, weekday names and the week's first day follow the calendar's locale.
            Binding {
                target: weekdays
                property: "locale"
                value: root.pickerLocale
            }

            Binding {
                target: grid
                property: "locale"
                value: root.pickerLocale
            }

            MonthGrid {
                id: grid

                objectName: "monthGrid"
                Layout.fillWidth: true
                // The calendar takes the keyboard when it opens, on the chosen day.
                focus: true
                activeFocusOnTab: true
                Accessible.name: monthTitle.text

                Keys.onPressed: event => {
                    switch (event.key) {
                    case Qt.Key_Left:
                        root.moveFocusDays(-1)
                        break
                    case Qt.Key_Right:
                        root.moveFocusDays(1)
                        break
                    case Qt.Key_Up:
                        root.moveFocusDays(-7)
                        break
                    case Qt.Key_Down:
                        root.moveFocusDays(7)
                        break
                    case Qt.Key_PageUp:
                        root.moveFocusMonths(-1)
                        break
                    case Qt.Key_PageDown:
                        root.moveFocusMonths(1)
                        break
                    case Qt.Key_Home:
                        root.moveFocusDays(1 - root.focusDay.getDate())
                        break
                    case Qt.Key_End:
                        root.moveFocusMonths(1)
                        root.moveFocusDays(-root.focusDay.getDate())
                        break
                    case Qt.Key_Return:
                    case Qt.Key_Enter:
                    case Qt.Key_Space:
                        root.pickDay(root.focusDay)
                        break
                    default:
                        return
                    }
                    event.accepted = true
                }

                delegate: Text {
                    id: cell

                    readonly property bool allowed: root.dayAllowed(model.date)
                    readonly property bool chosen: model.year === root.date.getFullYear()
                                                   && model.month === root.date.getMonth()
                                                   && model.day === root.date.getDate()
                    readonly property bool keyboardOn: grid.activeFocus && root.sameDay(model.date, root.focusDay)

                    objectName: "day-" + model.year + "-" + (model.month + 1) + "-" + model.day
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    padding: 4
                    font: root.font
                    text: model.day
                    opacity: model.month === grid.month && cell.allowed ? 1 : 0.35
                    color: cell.chosen ? "white" : Design.primaryText
                    Accessible.role: Accessible.Button
                    Accessible.name: model.date.toLocaleDateString(root.pickerLocale, Locale.LongFormat)
                    Accessible.selected: cell.chosen
                    Accessible.onPressAction: root.pickDay(model.date)
                    // The keyboard stays on the grid while the arrows move its day: screen readers are told
                    // of the day as of a focused control, so each day is read as the user reaches it.
                    onKeyboardOnChanged: {
                        if (cell.keyboardOn)
                            ScreenReader.follow(cell)
                    }

                    // Behind the day's number. A Text rather than a Label: Qt 6.4's Label tells screen readers
                    // it is a label whatever role it is given, and the day is a button.
                    Item {
                        z: -1
                        anchors.fill: parent

                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 2
                            radius: 3
                            color: cell.chosen ? Design.selectionFill : "transparent"
                        }

                        // The keyboard's day: a ring apart from the chosen day's fill, so it shows on it too.
                        Rectangle {
                            objectName: "focusRing"
                            anchors.fill: parent
                            visible: cell.keyboardOn
                            radius: 5
                            color: "transparent"
                            border.width: 2
                            border.color: Design.accentText
                        }
                    }
                }

                onClicked: day => root.pickDay(day)
            }

            RowLayout {
                visible: root.withTime
                spacing: 4

                Label {
                    text: "Hora"
                }

                SpinBox {
                    id: hourBox

                    objectName: "hourBox"
                    from: 0
                    to: 23
                    editable: true
                    Accessible.name: "Hora"
                    // Return takes the typed value and is done with the calendar.
                    Keys.onReturnPressed: popup.close()
                    Keys.onEnterPressed: popup.close()
                    onValueModified: root.picked(root.date, hourBox.value, minuteBox.value)
                }

                Label {
                    text: ":"
                }

                SpinBox {
                    id: minuteBox

                    objectName: "minuteBox"
                    from: 0
                    to: 59
                    editable: true
                    Accessible.name: "Minuto"
                    Keys.onReturnPressed: popup.close()
                    Keys.onEnterPressed: popup.close()
                    onValueModified: root.picked(root.date, hourBox.value, minuteBox.value)
                }
            }
        }
    }
}
