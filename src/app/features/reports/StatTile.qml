pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tavrilon

// One summary figure of the reports window: a titled value over the card background.
Rectangle {
    id: root

    property string title
    property string value
    property string symbol

    implicitWidth: column.implicitWidth + 32
    Accessible.role: Accessible.StaticText
    Accessible.name: root.title + ": " + root.value
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: Design.controlBackground
    border.width: 0.5
    // Solid: a see-through line as tall as the card made Qt spread its drawing over a pool of threads.
    border.color: Qt.tint(root.color, Design.faded(Design.separator, 0.6))

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 16
        spacing: 6

        RowLayout {
            spacing: 5

            SymbolIcon {
                symbol: root.symbol
                size: 13
                color: Design.secondaryText
            }

            Text {
                objectName: "tileTitle"
                Layout.fillWidth: true
                text: root.title
                font: Design.subheadlineFont
                color: Design.secondaryText
                elide: Text.ElideRight
            }
        }

        Item {
            id: figure

            // The figure at its full size, measured: a narrow tile draws it smaller rather than cut it, down
            // to a size still easy to read, and past that whole words give way to an ellipsis.
            readonly property int fullPixelSize: 26
            readonly property int smallestPixelSize: 15
            readonly property int pixelSize: natural.implicitWidth <= figure.width || natural.implicitWidth <= 0
                                             ? figure.fullPixelSize
                                             : Math.max(figure.smallestPixelSize,
                                                        Math.floor(figure.fullPixelSize * figure.width
                                                                   / natural.implicitWidth))
            readonly property bool fits: Math.max(value.implicitWidth, digits.implicitWidth) <= figure.width + 0.5

            objectName: "tileFigure"
            Layout.fillWidth: true
            implicitHeight: natural.implicitHeight
            clip: true

            Text {
                id: natural

                visible: false
                text: root.value
                font.pixelSize: figure.fullPixelSize
                font.weight: Font.DemiBold
            }

            // The figure's text, for reading; what is drawn are its characters below, unless it does not fit
            // even small: then this text shows, cut with an ellipsis.
            Text {
                id: value

                objectName: "tileValue"
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                text: root.value
                font.pixelSize: figure.pixelSize
                font.weight: Font.DemiBold
                color: Design.primaryText
                elide: Text.ElideRight
                opacity: figure.fits ? 0 : 1
            }

            // A changed character rolls: the old one slides up and out, the new one comes in from below.
            Row {
                id: digits

                objectName: "tileDigits"
                visible: figure.fits
                anchors.verticalCenter: parent.verticalCenter

                Repeater {
                    model: value.text.length

                    delegate: Item {
                        id: cell

                        required property int index
                        readonly property string character: value.text.charAt(cell.index)
                        property string last: cell.character

                        implicitWidth: current.implicitWidth
                        implicitHeight: current.implicitHeight
                        clip: true

                        onCharacterChanged: {
                            previous.text = cell.last
                            cell.last = cell.character
                            roll.restart()
                        }

                        Text {
                            id: previous

                            y: -cell.height
                            font: value.font
                            color: value.color
                        }

                        Text {
                            id: current

                            text: cell.character
                            font: value.font
                            color: value.color
                        }

                        ParallelAnimation {
                            id: roll

                            NumberAnimation {
                                target: current
                                property: "y"
                                from: cell.height
                                to: 0
                                duration: 250
                                easing.type: Easing.OutCubic
                            }
                            NumberAnimation {
                                target: previous
                                property: "y"
                                from: 0
                                to: -cell.height
                                duration: 250
                                easing.type: Easing.OutCubic
                            }
                        }
                    }
                }
            }
        }
    }
}
