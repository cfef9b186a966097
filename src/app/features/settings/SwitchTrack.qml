import QtQuick
import Tavrilon

// A settings switch's track and knob. Fusion's outline and knob are too faint against a light card (under
// 2:1): the outline and the knob of a switch that is off take the secondary text's shade, which stands out
// at 3:1 or more on either palette; a switch that is on is the accent.
Rectangle {
    id: track

    property bool on: false
    property bool focused: false

    implicitWidth: 40
    implicitHeight: 22
    radius: height / 2
    color: track.on ? Design.accent : "transparent"
    border.width: track.focused ? 2 : 1
    border.color: track.on || track.focused ? Design.accentText : Design.secondaryText

    Rectangle {
        objectName: "switchKnob"
        width: track.height - 8
        height: width
        radius: width / 2
        y: (track.height - height) / 2
        x: track.on ? track.width - width - 4 : 4
        color: track.on ? Design.knobFill : Design.secondaryText

        Behavior on x {
            NumberAnimation {
                duration: 80
            }
        }
    }
}
