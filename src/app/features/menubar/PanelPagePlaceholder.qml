import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// Stands in for the new-task and hidden-tasks pages until they are built: the way back to the task picker
// (the chevron or Escape), and the name the new task would get.
ColumnLayout {
    id: root

    required property MainPanelPresenter presenter

    spacing: 8

    RowLayout {
        Layout.margins: 16
        spacing: 8

        AbstractButton {
            objectName: "pageBack"
            focusPolicy: Qt.NoFocus
            implicitWidth: 16
            implicitHeight: 16
            onClicked: root.goBack()

            contentItem: SymbolIcon {
                symbol: "chevron.backward"
                size: 14
                color: Design.secondaryText
            }
        }

        Text {
            objectName: "pageNewTaskName"
            visible: root.presenter.onNewTaskPage
            text: root.presenter.model.newTaskName
            font: Design.headlineFont
            color: Design.primaryText
        }
    }

    Shortcut {
        sequence: "Escape"
        enabled: root.visible
        onActivated: root.goBack()
    }

    function goBack() {
        root.presenter.backToMain()
    }
}
