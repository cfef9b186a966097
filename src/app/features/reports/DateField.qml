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
    // Days before this one are not offered (invalid: no lower bound).
    property date minimumDate

    signal picked(date day, int hour, int minute)

    readonly property var pickerLocale: Qt.locale(root.localeName)

    text: root.withTime
          ? root.date.toLocaleDateString(root.pickerLocale, Locale.ShortFormat) + " "
            + root.hour + ":" + (root.minute < 10 ? "0" : "") + root.minute
          : root.date.toLocaleDateString(root.pickerLocale, Locale.ShortFormat)
    icon.source: Icons.source("calendar")
    Accessible.name: root.accessibleLabel + " " + root.text

    onClicked: {
        grid.month = root.date.getMonth()
        grid.year = root.date.getFullYear()
        hourBox.value = root.hour
        minuteBox.value = root.minute
        popup.open()
    }

    function dayAllowed(day: date): bool {
        if (isNaN(root.minimumDate.getTime()))
            return true
        const floor = new Date(root.minimumDate.getFullYear(), root.minimumDate.getMonth(),
                               root.minimumDate.getDate())
        return day.getTime() >= floor.getTime()
    }

    Popup {
        id: popup

        objectName: "datePopup"
        y: root.height + 4
        padding: 10
        modal: false
        focus: true

        ColumnLayout {
            spacing: 6

            RowLayout {
                Layout.fillWidth: true

                FlatButton {
                    objectName: "previousMonth"
                    icon.source: Icons.source("chevron-left")
                    Accessible.name: "Mes anterior"
                    onClicked: {
                        if (grid.month === 0) {
                            grid.month = 11
                            grid.year -= 1
                        } else {
                            grid.month -= 1
                        }
                    }
                }

                Label {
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
                    onClicked: {
                        if (grid.month === 11) {
                            grid.month = 0
                            grid.year += 1
                        } else {
                            grid.month += 1
                        }
                    }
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

                delegate: Label {
                    id: cell


                    readonly property bool allowed: root.dayAllowed(model.date)
                    readonly property bool chosen: model.year === root.date.getFullYear()
                                                   && model.month === root.date.getMonth()
                                                   && model.day === root.date.getDate()

                    objectName: "day-" + model.year + "-" + (model.month + 1) + "-" + model.day
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    padding: 4
                    text: model.day
                    opacity: model.month === grid.month && cell.allowed ? 1 : 0.35
                    color: cell.chosen ? "white" : Design.primaryText
                    background: Rectangle {
                        radius: 4
                        color: cell.chosen ? Design.selectionFill : "transparent"
                    }
                }

                onClicked: day => {
                    if (root.dayAllowed(day)) {
                        root.picked(day, hourBox.value, minuteBox.value)
                        if (!root.withTime)
                            popup.close()
                    }
                }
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
                    onValueModified: root.picked(root.date, hourBox.value, minuteBox.value)
                }
            }
        }
    }
}
