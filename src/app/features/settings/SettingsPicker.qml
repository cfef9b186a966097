import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// A labelled choice among texts; an index of -1 shows no choice.
RowLayout {
    id: row

    property string label: ""
    property var choices: []
    property int currentIndex: -1

    signal chosen(int index)

    spacing: 10

    Text {
        Layout.fillWidth: true
        text: row.label
        font: Design.bodyFont
        color: Design.primaryText
        wrapMode: Text.Wrap
    }

    DropDown {
        objectName: row.objectName + "Box"
        Layout.preferredWidth: 150
        model: row.choices
        currentIndex: row.currentIndex
        displayText: row.currentIndex < 0 ? "" : currentText
        Accessible.name: row.label
        onActivated: index => row.chosen(index)
    }
}
