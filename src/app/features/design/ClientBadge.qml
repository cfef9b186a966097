import QtQuick
import QtQuick.Layouts
import Tavrilon

// A client's coloured dot and name. `key` (the client key at the client level in force) chooses the colour,
// `name` is what reads.
RowLayout {
    id: root

    property string name
    property string key

    spacing: 5

    Rectangle {
        objectName: "clientBadgeDot"
        implicitWidth: 7
        implicitHeight: 7
        radius: 3.5
        color: Design.color(root.key)
    }

    Text {
        objectName: "clientBadgeName"
        Layout.fillWidth: true
        text: root.name
        font: Design.captionFont
        color: Design.secondaryText
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
}
