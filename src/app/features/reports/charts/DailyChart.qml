pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tavrilon

// The daily chart card's content: hours per calendar day of the period, each day's bar stacked by client,
// with its legend under the chart. The card around it, with its title, is the reports window's.
Item {
    id: root

    required property DailyChartPresenter presenter
    // The colour behind the chart (its card's).
    property color backdrop: Design.controlBackground

    implicitWidth: 480
    implicitHeight: 240
    // A stop of the Tab order, so that a screen reader meets the chart and reads its summary as it does a
    // control's; a chart not on screen (a period of a day) is not in the tree at all.
    activeFocusOnTab: root.visible
    Accessible.role: Accessible.Chart
    Accessible.name: "Horas por día"
    Accessible.description: root.presenter.summary
    Accessible.focusable: true
    Accessible.ignored: !root.visible

    FocusRing {
        objectName: "dailyChartFocusRing"
        shown: root.activeFocus
    }

    // Every day has its label. Where the labels do not fit side by side (a month in a narrow card) they
    // stand upright, a line's height wide each; only where even that is too wide (a year of days) do days
    // get a label as often as upright labels fit.
    readonly property real labelSlot: chart.plotWidth / Math.max(1, root.presenter.dayLabels.length)
    readonly property bool labelsUpright: dayLabelMetrics.widest + 8 > root.labelSlot
    // (Thinned labels leave half a label more between them: the first and the last may be moved inwards to
    // stay inside the chart.)
    readonly property int labelStride: !root.labelsUpright || root.labelSlot >= dayLabelMetrics.height + 1
                                       ? 1
                                       : Math.ceil((1.5 * dayLabelMetrics.height + 1) / Math.max(0.1, root.labelSlot))
    readonly property real labelsHeight: root.labelsUpright ? dayLabelMetrics.widest : dayLabelMetrics.height

    Binding {
        target: root.presenter
        property: "labelStride"
        value: root.labelStride
    }

    FontMetrics {
        id: dayLabelMetrics

        readonly property real widest: {
            let widest = 0;
            const labels = root.presenter.dayLabels;
            for (let i = 0; i < labels.length; ++i)
                widest = Math.max(widest, dayLabelMetrics.advanceWidth(labels[i]));
            return widest;
        }

        font: Design.caption2Font
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        // Drawn in the window itself, in solid colours: Qt Charts' view paints into a picture of its own, in a
        // format for which Qt spreads every fill over a pool of threads.
        Item {
            id: chart

            // Hours to pixels, and where the bars stand: right of the hour labels, above the day labels.
            readonly property real axisWidth: hourMetrics.advanceWidth(root.presenter.axisMax.toFixed(0) + " h") + 8
            readonly property real plotX: chart.axisWidth
            readonly property real plotY: 6
            readonly property real plotWidth: Math.max(0, chart.width - chart.axisWidth)
            readonly property real plotHeight: Math.max(0, chart.height - chart.plotY - root.labelsHeight - 6)
            readonly property real hourHeight: chart.plotHeight / Math.max(1, root.presenter.axisMax)

            objectName: "dailyChart"
            Layout.fillWidth: true
            Layout.fillHeight: true

            FontMetrics {
                id: hourMetrics

                font: Design.caption2Font
            }

            // A line per day only while days are wide enough to tell apart; a year of lines is a grey wall.
            Repeater {
                model: root.labelSlot >= 8 ? root.presenter.dayLabels.length + 1 : 0

                delegate: Rectangle {
                    id: dayLine

                    required property int index

                    x: Math.round(chart.plotX + dayLine.index * root.labelSlot)
                    y: chart.plotY
                    width: 1
                    height: chart.plotHeight
                    color: Qt.tint(root.backdrop, Design.separator)
                }
            }

            // The whole hours, each with its line and its label on the leading side.
            Repeater {
                model: Math.floor(root.presenter.axisMax / root.presenter.axisStep) + 1

                delegate: Item {
                    id: mark

                    required property int index
                    readonly property real hours: mark.index * root.presenter.axisStep

                    x: 0
                    y: Math.round(chart.plotY + chart.plotHeight - mark.hours * chart.hourHeight)
                    width: chart.width
                    height: 1

                    Rectangle {
                        x: chart.plotX
                        width: chart.plotWidth
                        height: 1
                        color: Qt.tint(root.backdrop, Design.separator)
                    }

                    Text {
                        objectName: "dailyChartHourLabel"
                        width: chart.axisWidth - 6
                        anchors.verticalCenter: parent.top
                        horizontalAlignment: Text.AlignRight
                        text: Math.trunc(mark.hours) + " h"
                        font: Design.caption2Font
                        color: Design.secondaryText
                    }
                }
            }

            Repeater {
                model: root.presenter.segments

                delegate: Rectangle {
                    id: segment

                    required property int day
                    required property real base
                    required property real hours
                    required property color segmentColor

                    objectName: "dailyChartSegment"
                    x: chart.plotX + (segment.day + 0.15) * root.labelSlot
                    y: chart.plotY + chart.plotHeight - (segment.base + segment.hours) * chart.hourHeight
                    width: 0.7 * root.labelSlot
                    height: segment.hours * chart.hourHeight
                    radius: Math.min(2, segment.width / 2, segment.height / 2)
                    color: segment.segmentColor
                }
            }

            ListView {
                objectName: "dailyChartDayLabels"
                x: chart.plotX
                y: chart.plotY + chart.plotHeight + 4
                width: chart.plotWidth
                height: root.labelsHeight
                orientation: ListView.Horizontal
                interactive: false
                model: root.presenter.dayTicks

                delegate: Item {
                    id: slot

                    required property string modelData

                    width: ListView.view.width / Math.max(1, ListView.view.count)
                    height: root.labelsHeight

                    // Upright, the label reads upwards and ends at the chart's foot, as the others do.
                    Text {
                        id: dayLabel

                        objectName: "dailyChartDayLabel"
                        width: root.labelsUpright ? dayLabelMetrics.widest : slot.width
                        // Upright, centred on its day, but kept inside the chart at either end.
                        x: root.labelsUpright
                           ? Math.min(Math.max(slot.width / 2, dayLabel.height / 2 - slot.x),
                                      slot.ListView.view.width - slot.x - dayLabel.height / 2) - dayLabel.width / 2
                           : (slot.width - dayLabel.width) / 2
                        y: root.labelsUpright ? (dayLabelMetrics.widest - height) / 2 : 0
                        rotation: root.labelsUpright ? -90 : 0
                        horizontalAlignment: root.labelsUpright ? Text.AlignRight : Text.AlignHCenter
                        text: slot.modelData
                        font: Design.caption2Font
                        color: Design.secondaryText
                    }
                }
            }
        }

        Flow {
            objectName: "dailyChartLegend"
            Layout.fillWidth: true
            spacing: 12

            Repeater {
                model: root.presenter.clients

                delegate: Row {
                    required property string name
                    required property color clientColor

                    objectName: "dailyChartLegendEntry"
                    spacing: 5

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: parent.clientColor
                    }

                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: !root.visible
                        text: parent.name
                        font: Design.caption2Font
                        color: Design.secondaryText
                    }
                }
            }
        }
    }
}
