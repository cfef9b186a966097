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
    Accessible.role: Accessible.Chart
    Accessible.name: "Horas por día"
    Accessible.description: root.presenter.summary

    // Days get a label only as often as their labels fit side by side: a month or a year of days would
    // otherwise print over each other.
    readonly property real labelSlot: chart.plotArea.width / Math.max(1, root.presenter.dayLabels.length)
    readonly property int labelStride: Math.max(1, Math.ceil((dayLabelMetrics.widest + 8) / Math.max(1, root.labelSlot)))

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
            margins.bottom: dayLabelMetrics.height + 6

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
                height: dayLabelMetrics.height
                orientation: ListView.Horizontal
                interactive: false
                model: root.presenter.dayTicks

                delegate: Text {
                    required property string modelData

                    objectName: "dailyChartDayLabel"
                    width: ListView.view.width / Math.max(1, ListView.view.count)
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    font: Design.caption2Font
                    color: Design.secondaryText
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
                        text: parent.name
                        font: Design.caption2Font
                        color: Design.secondaryText
                    }
                }
            }
        }
    }
}
