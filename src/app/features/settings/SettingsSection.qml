import QtQuick
import QtQuick.Layouts
import Tavrilon

// One group of a settings pane: an optional header above, the rows in a rounded box, an optional footer
// below in the secondary colour.
ColumnLayout {
    id: section

    property string header: ""
    property string footer: ""
    default property alias rows: box.data

    spacing: 6

    Text {
        objectName: "sectionHeader"
        Accessible.role: Accessible.Heading
        Accessible.name: text
        Accessible.ignored: section.header === ""
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: section.header !== ""
        text: section.header
        font: Design.weighted(Design.subheadlineFont, Font.DemiBold)
        color: Design.secondaryText
        elide: Text.ElideRight
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight + 20
        radius: 8
        color: Design.faded(Design.separator, 0.18)
        border.color: Design.faded(Design.separator, 0.6)
        border.width: 1

        ColumnLayout {
            id: box

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            spacing: 10
        }
    }

    Text {
        objectName: "sectionFooter"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: section.footer === ""
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        visible: section.footer !== ""
        text: section.footer
        font: Design.footnoteFont
        color: Design.secondaryText
        wrapMode: Text.Wrap
    }
}
