pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtCharts
import Tavrilon

// The daily chart card's content: hours per calendar day of the period, each day's bar stacked by client,
// with its legend under the chart. The card around it, with its title, is the reports window's.
Item {
    id: root

    required property DailyChartPresenter presenter

    implicitWidth: 480
    implicitHeight: 240

    // Every day has its label. Where the labels do not fit side by side (a month in a narrow card) they
    // stand upright, a line's height wide each; only where even that is too wide (a year of days) do days
    // get a label as often as upright labels fit.
    readonly property real labelSlot: chart.plotArea.width / Math.max(1, root.presenter.dayLabels.length)
    readonly property bool labelsUpright: dayLabelMetrics.widest + 8 > root.labelSlot
    readonly property int labelStride: root.labelsUpright
                                       ? Math.max(1, Math.ceil((dayLabelMetrics.height + 1) / Math.max(1, root.labelSlot)))
                                       : 1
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

        ChartView {
            id: chart

            objectName: "dailyChart"
            Layout.fillWidth: true
            Layout.fillHeight: true
            legend.visible: false
            antialiasing: true
            backgroundColor: "transparent"
            backgroundRoundness: 0
            animationOptions: ChartView.NoAnimation
            margins.left: 0
            margins.right: 0
            margins.top: 4
            margins.bottom: root.labelsHeight + 6

            StackedBarSeries {
                id: bars

                barWidth: 0.7

                axisX: BarCategoryAxis {
                    categories: root.presenter.dayLabels
                    labelsVisible: false
                    lineVisible: false
                    // A line per day only while days are wide enough to tell apart; a year of lines is a grey wall.
                    gridVisible: root.labelSlot >= 8
                    gridLineColor: Design.separator
                }

                axisY: ValuesAxis {
                    min: 0
                    max: root.presenter.axisMax
                    tickType: ValuesAxis.TicksDynamic
                    tickAnchor: 0
                    tickInterval: root.presenter.axisStep
                    labelFormat: "%d h"
                    labelsFont: Design.caption2Font
                    labelsColor: Design.secondaryText
                    lineVisible: false
                    gridLineColor: Design.separator
                    minorGridVisible: false
                }
            }

            Component.onCompleted: root.presenter.attachBars(bars)

            ListView {
                objectName: "dailyChartDayLabels"
                x: chart.plotArea.x
                y: chart.plotArea.y + chart.plotArea.height + 4
                width: chart.plotArea.width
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
                        objectName: "dailyChartDayLabel"
                        width: root.labelsUpright ? dayLabelMetrics.widest : slot.width
                        x: (slot.width - width) / 2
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
                        text: parent.name
                        font: Design.caption2Font
                        color: Design.secondaryText
                    }
                }
            }
        }
    }
}
