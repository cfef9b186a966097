import QtQuick
import QtQuick.Layouts
import QtCharts
import Tavrilon

// The client card's content: the period's time per client as a ring with the total (or the selected
// client's time and share) in its hole, and a legend whose rows select a client. The card around it, with
// its title, is the reports window's.
Item {
    id: root

    required property ClientBreakdownPresenter presenter

    implicitWidth: 320
    implicitHeight: layout.implicitHeight

    ColumnLayout {
        id: layout

        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 18

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 200

            ChartView {
                id: chart

                objectName: "clientRing"
                anchors.fill: parent
                legend.visible: false
                antialiasing: true
                backgroundColor: "transparent"
                backgroundRoundness: 0
                animationOptions: ChartView.NoAnimation
                margins.left: 0
                margins.right: 0
                margins.top: 0
                margins.bottom: 0

                PieSeries {
                    id: ring

                    holeSize: 0.64
                    size: 1.0
                }

                Component.onCompleted: {
                    root.presenter.animatesSelection = true;
                    root.presenter.attachRing(ring);
                }
            }

            // The hole's text shrinks rather than run over the ring when the period holds hundreds of hours.
            Column {
                id: hole

                readonly property real innerWidth: Math.min(chart.plotArea.width, chart.plotArea.height) * 0.64 - 12

                anchors.centerIn: parent
                Accessible.role: Accessible.StaticText
                Accessible.name: root.presenter.holeValue + ", " + root.presenter.holeCaption
                width: Math.max(0, hole.innerWidth)
                spacing: 2

                Text {
                    objectName: "ringHoleValue"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    text: root.presenter.holeValue
                    font: Design.weighted(Design.title2Font, Font.DemiBold)
                    color: Design.primaryText
                }

                Text {
                    objectName: "ringHoleCaption"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.presenter.holeCaption
                    font: Design.captionFont
                    color: Design.secondaryText
                }
            }
        }

        Column {
            objectName: "clientLegend"
            Layout.fillWidth: true
            spacing: 2

            Repeater {
                model: root.presenter.legend

                delegate: PlainButton {
                    id: legendRow

                    required property int index
                    required property string name
                    required property color clientColor
                    required property string durationText
                    required property string percentText
                    required property bool selected
                    required property ClientBreakdownPresenter owner

                    objectName: "clientLegendRow"
                    width: parent ? parent.width : 0
                    text: legendRow.name
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 5
                    bottomPadding: 5
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    Accessible.name: legendRow.name + ", " + legendRow.durationText + ", " + legendRow.percentText
                    Accessible.checkable: true
                    Accessible.checked: legendRow.selected
                    onClicked: legendRow.owner.toggle(legendRow.index)

                    background: Rectangle {
                        objectName: "clientLegendHighlight"
                        radius: 6
                        color: legendRow.selected ? Design.faded(Design.accent, 0.15) : "transparent"

                        Behavior on color {
                            ColorAnimation {
                                duration: 250
                                easing.type: Easing.OutCubic
                            }
                        }
                    }

                    contentItem: RowLayout {
                        spacing: 10

                        Rectangle {
                            Layout.preferredWidth: 9
                            Layout.preferredHeight: 9
                            radius: 4.5
                            color: legendRow.clientColor
                        }

                        Text {
                            objectName: "clientLegendName"
                            Layout.fillWidth: true
                            text: legendRow.name
                            font: Design.bodyFont
                            color: Design.primaryText
                            maximumLineCount: 1
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "clientLegendDuration"
                            text: legendRow.durationText
                            font: Design.bodyFont
                            color: Design.secondaryText
                        }

                        Text {
                            objectName: "clientLegendPercent"
                            Layout.preferredWidth: 44
                            horizontalAlignment: Text.AlignRight
                            text: legendRow.percentText
                            font: Design.bodyFont
                            color: Design.primaryText
                        }
                    }
                }
            }
        }
    }
}
