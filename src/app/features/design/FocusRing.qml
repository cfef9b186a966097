import QtQuick
import Tavrilon

// Where the keyboard stands, in every window: a solid line in the accent around the control, drawn only while
// the control holds the focus given by the keyboard. Solid, not see-through: a see-through layer made Qt
// spread its drawing over a pool of threads.
Rectangle {
    id: root

    // Whether the control around which it stands has the keyboard's focus.
    property bool shown: false
    // How far outside the control the line stands (inside it where negative).
    property real outset: 2
    // The line's colour: the accent, unless the control's own fill is in it.
    property color ringColor: Design.accentText

    anchors.fill: parent
    anchors.margins: -root.outset
    visible: root.shown
    color: "transparent"
    radius: 5
    border.width: 2
    border.color: root.ringColor
}
