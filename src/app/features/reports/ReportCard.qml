import QtQuick
import QtQuick.Layouts
import Tavrilon

// A titled panel around one section of the reports window.
Rectangle {
    id: root

    property string title
    default property alias content: body.data

    implicitHeight: column.implicitHeight + 36
    radius: 12
    color: Design.controlBackground
    border.width: 0.5
    // Solid: a see-through line as tall as the card made Qt spread its drawing over a pool of threads.
    border.color: Qt.tint(root.color, Design.faded(Design.separator, 0.6))

    ColumnLayout {
        id: column

        x: 18
        y: 18
        width: root.width - 36
        spacing: 14

        Text {
            objectName: "cardTitle"
            text: root.title
            font: Design.headlineFont
            color: Design.primaryText
        }

        Item {
            id: body

            Layout.fillWidth: true
            implicitHeight: body.childrenRect.height
        }
    }
}
