import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// An environment's coloured name tag: a dot in the environment's colour and its name, on a capsule of the
// same colour. Give it `account` (anything with `name` and `colorIndex`) or the two values directly.
Rectangle {
    id: root

    property var account: null
    property string name: root.account ? root.account.name : ""
    property int colorIndex: root.account ? root.account.colorIndex : 0
    readonly property color tint: Design.accountColor(root.colorIndex)
    // Shown when the pointer rests on the badge; none when empty.
    property string help

    ToolTip.text: root.help
    ToolTip.visible: root.help.length > 0 && badgeHover.hovered
    ToolTip.delay: Design.helpDelay
    Accessible.name: root.name

    HoverHandler { id: badgeHover }

    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 4
    radius: height / 2
    color: Design.faded(root.tint, 0.12)

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        spacing: 4

        SymbolIcon {
            objectName: "accountBadgeDot"
            symbol: "circle-fill"
            size: 6
            color: root.tint
        }

        Text {
            objectName: "accountBadgeName"
            Layout.fillWidth: true
            text: root.name
            font: Design.weighted(Design.caption2Font, Font.Medium)
            color: Design.secondaryText
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
}
