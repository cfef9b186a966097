import QtQuick
import QtQuick.Controls
import Tavrilon

// A labelled switch row; `toggled` carries the value the user chose.
// Anchored rather than laid out: a wrapping label in a row layout keeps the two-line height it had while
// the window was still finding its width, and then rides above its switch.
Item {
    id: row

    property string label: ""
    property bool checked: false

    signal toggled(bool on)

    implicitWidth: label.implicitWidth + 10 + toggle.implicitWidth
    implicitHeight: Math.max(label.implicitHeight, toggle.implicitHeight)

    Text {
        id: label

        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        font: Design.bodyFont
        color: Design.primaryText
        wrapMode: Text.Wrap
    }

    Switch {
        id: toggle

        objectName: row.objectName + "Switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        focusPolicy: Qt.StrongFocus
        palette.button: Design.knobFill
        // Drawn here rather than by the style: Fusion's outline and its knob are too faint against a light
        // card (under 2:1). The outline and the knob of a switch that is off take the secondary text's
        // shade, which stands out at 3:1 or more on either palette; a switch that is on is the accent.
        indicator: Rectangle {
            id: track

            implicitWidth: 40
            implicitHeight: 22
            x: toggle.leftPadding
            y: toggle.topPadding + (toggle.availableHeight - height) / 2
            radius: height / 2
            color: toggle.checked ? Design.accent : "transparent"
            border.width: toggle.visualFocus ? 2 : 1
            border.color: toggle.checked || toggle.visualFocus ? Design.accentText : Design.secondaryText

            Rectangle {
                objectName: "switchKnob"
                width: track.height - 8
                height: width
                radius: width / 2
                y: (track.height - height) / 2
                x: toggle.checked ? track.width - width - 4 : 4
                color: toggle.checked ? Design.knobFill : Design.secondaryText

                Behavior on x {
                    NumberAnimation {
                        duration: 80
                    }
                }
            }
        }
        Accessible.name: row.label
        // Toggled or pressed through the accessibility bus, the switch flips and stores as a click does: Qt
        // 6.4 flips it there without a word to onToggled, so nothing would be stored.
        Accessible.onToggleAction: toggle.flip()
        Accessible.onPressAction: toggle.flip()
        // The presenter decides: the switch shows what it stored, also when it refused the change.
        onToggled: {
            row.toggled(checked);
            checked = Qt.binding(() => row.checked);
        }

        function flip() {
            if (!toggle.enabled)
                return;
            toggle.toggle();
            toggle.toggled();
        }
    }
}
