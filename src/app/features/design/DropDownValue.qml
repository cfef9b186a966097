import QtQuick

// A drop-down picker's chosen value on one line, cut with "…" where it does not fit. With `keptTail`, the
// part of the value from the last such text on (the task picker's " — " and client) always shows whole, and
// only what comes before it is cut.
Item {
    id: value

    property string text: ""
    property string keptTail: ""
    property font font
    property color color

    readonly property int tailAt: value.keptTail !== "" ? value.text.lastIndexOf(value.keptTail) : -1

    implicitWidth: head.implicitWidth + tail.implicitWidth + 8
    implicitHeight: Math.max(head.implicitHeight, tail.implicitHeight) + 8

    Text {
        id: head

        objectName: "dropDownHead"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, value.width - 8 - tail.width))
        text: value.tailAt >= 0 ? value.text.slice(0, value.tailAt) : value.text
        font: value.font
        color: value.color
        elide: Text.ElideRight
    }

    Text {
        id: tail

        objectName: "dropDownTail"
        anchors.left: head.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, value.width - 8)
        text: value.tailAt >= 0 ? value.text.slice(value.tailAt) : ""
        font: value.font
        color: value.color
        elide: Text.ElideRight
    }
}
