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
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: "#ffffff"
    border.width: 0.5
    border.color: Design.faded(Design.separator, 0.6)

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

        Text {
            objectName: "tileValue"
            Layout.fillWidth: true
            text: root.value
            font.pixelSize: 26
            font.weight: Font.DemiBold
            color: Design.primaryText
            elide: Text.ElideRight
        }
    }
}
