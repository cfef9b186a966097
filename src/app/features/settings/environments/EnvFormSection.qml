import QtQuick
import QtQuick.Layouts
import Tavrilon

// One group of a settings form: a header, the grouped controls on a card, and an optional footer.
ColumnLayout {
    id: section

    property string header
    property string footer
    default property alias content: body.data

    spacing: 6

    Text {
        objectName: "sectionHeader"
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
        implicitHeight: body.implicitHeight + 20
        radius: 8
        color: Design.faded(Design.primaryText, 0.03)
        border.color: Design.separator

        ColumnLayout {
            id: body

            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
        }
    }

    Text {
        objectName: "sectionFooter"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: section.footer !== ""
        text: section.footer
        font: Design.footnoteFont
        color: Design.secondaryText
        wrapMode: Text.Wrap
    }
}
