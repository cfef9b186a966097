import QtQuick
import Tavrilon

// The borderless icon-and-title button of the panel footer. A click emits `clicked()` once.
PlainButton {
    id: root

    property string title
    property string symbol

    text: root.title
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 2
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: root.pressed ? 0.6 : 1.0

    contentItem: Row {
        spacing: 4

        SymbolIcon {
            objectName: "footerButtonIcon"
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.symbol
            size: 13
            color: Design.secondaryText
        }

        Text {
            objectName: "footerButtonTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            font: Design.calloutFont
            color: Design.secondaryText
        }
    }
}
