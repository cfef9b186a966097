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
        // Drawn by our own indicator rather than the style's, whose outline and knob are too faint against
        // a light card.
        indicator: SwitchTrack {
            x: toggle.leftPadding
            y: toggle.topPadding + (toggle.availableHeight - height) / 2
            on: toggle.checked
            focused: toggle.visualFocus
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
