import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// A labelled switch row; `toggled` carries the value the user chose.
RowLayout {
    id: row

    property string label: ""
    property bool checked: false

    signal toggled(bool on)

    spacing: 10

    Text {
        Layout.fillWidth: true
        text: row.label
        font: Design.bodyFont
        color: Design.primaryText
        wrapMode: Text.Wrap
    }

    Switch {
        objectName: row.objectName + "Switch"
        checked: row.checked
        focusPolicy: Qt.StrongFocus
        Accessible.name: row.label
        // The presenter decides: the switch shows what it stored, also when it refused the change.
        onToggled: {
            row.toggled(checked);
            checked = Qt.binding(() => row.checked);
        }
    }
}
