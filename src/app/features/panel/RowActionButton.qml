import QtQuick
import QtQuick.Controls
import Tavrilon

// One button of a selected task row: a symbol on a faint white circle, with its tooltip.
PlainButton {
    id: root

    property string symbol
    property string help

    implicitWidth: 22
    implicitHeight: 22
    hoverEnabled: true
    Accessible.name: root.help
    focusPolicy: Qt.NoFocus
    ToolTip.text: root.help
    ToolTip.visible: root.hovered && root.help.length > 0
    ToolTip.delay: Design.helpDelay

    // On the selected row's fill, in the colour of the row's text.
    FocusRing {
        shown: root.visualFocus
        border.color: "white"
    }

    background: Rectangle {
        radius: width / 2
        color: Design.faded("white", root.pressed ? 0.35 : 0.22)
    }

    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            symbol: root.symbol
            size: 12
            color: "white"
        }
    }
}
