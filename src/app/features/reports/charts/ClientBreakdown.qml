pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Tavrilon

// The client card's content: the period's time per client as a ring with the total (or the selected
// client's time and share) in its hole, and a legend whose rows select a client. The card around it, with
// its title, is the reports window's.
Item {
    id: root

    required property ClientBreakdownPresenter presenter
    // The colour behind the ring (its card's).
    property color backdrop: Design.controlBackground

    implicitWidth: 320
    implicitHeight: layout.implicitHeight

    ColumnLayout {
        id: layout

        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 18

        Item {
            id: ring

            // Drawn in the window itself, in solid colours laid over the card's: Qt Charts' view paints into a
            // picture of its own, in a format for which Qt spreads every fill over a pool of threads.
            readonly property real outer: Math.min(ring.width, ring.height) / 2
            readonly property real inner: ring.outer * 0.64

            objectName: "clientRing"
            Layout.fillWidth: true
            Layout.preferredHeight: 200

            Component.onCompleted: root.presenter.animatesSelection = true

            Repeater {
                model: root.presenter.sectors

                delegate: Shape {
                    id: sector

                    required property color sectorColor
                    required property real start
                    required property real sweep
                    required property int gap

                    objectName: "clientSector"
                    anchors.fill: parent
                    antialiasing: true

                    ShapePath {
                        // A dimmed sector is its colour seen through over the card, drawn solid.
                        fillColor: Qt.tint(root.backdrop, sector.sectorColor)
                        strokeColor: sector.gap > 0 ? root.backdrop : "transparent"
                        strokeWidth: sector.gap > 0 ? sector.gap : -1

                        PathAngleArc {
                            centerX: ring.width / 2
                            centerY: ring.height / 2
                            radiusX: ring.outer
                            radiusY: ring.outer
                            startAngle: -90 + 360 * sector.start
                            sweepAngle: 360 * sector.sweep
                        }
                        PathAngleArc {
                            centerX: ring.width / 2
                            centerY: ring.height / 2
                            radiusX: ring.inner
                            radiusY: ring.inner
                            startAngle: -90 + 360 * (sector.start + sector.sweep)
                            sweepAngle: -360 * sector.sweep
                            moveToStart: false
                        }
                    }
                }
            }

            // The hole's text shrinks rather than run over the ring when the period holds hundreds of hours.
            Column {
                id: hole

                readonly property real innerWidth: 2 * ring.inner - 12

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
            id: legendColumn

            objectName: "clientLegend"
            Layout.fillWidth: true
            spacing: 2

            Repeater {
                id: legendRows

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

                    function focusNeighbour(step) {
                        const next = legendRows.itemAt(legendRow.index + step)
                        if (next)
                            next.forceActiveFocus(Qt.TabFocusReason)
                    }

                    objectName: "clientLegendRow"
                    width: parent ? parent.width : 0
                    text: legendRow.name
                    // A switch for its client, as the button itself: Qt's controls tell the accessibility
                    // layer their own checkable and checked once a screen reader comes, over what the view
                    // says of them.
                    checkable: true
                    checked: legendRow.selected
                    hoverEnabled: true
                    // The legend is one stop of the Tab order, on its first row; the arrows move along it.
                    focusPolicy: legendRow.index === 0 ? Qt.TabFocus : Qt.NoFocus
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 5
                    bottomPadding: 5
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    Accessible.name: legendRow.name + ", " + legendRow.durationText + ", " + legendRow.percentText
                    Accessible.checkable: true
                    // Read as checked from the button's own `checked` alone: a second binding of the same
                    // state has screen readers told the wrong one as the selection moves.
                    // Toggled through the accessibility bus, the row selects its client as a click does.
                    Accessible.onToggleAction: legendRow.clicked()
                    Keys.onReturnPressed: legendRow.clicked()
                    Keys.onEnterPressed: legendRow.clicked()
                    Keys.onUpPressed: legendRow.focusNeighbour(-1)
                    Keys.onDownPressed: legendRow.focusNeighbour(1)
                    // The click flipped the button; what it shows is the presenter's selection.
                    onClicked: {
                        legendRow.owner.toggle(legendRow.index)
                        legendRow.checked = Qt.binding(() => legendRow.selected)
                    }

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

                        FocusRing {
                            outset: 0
                            shown: legendRow.visualFocus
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
