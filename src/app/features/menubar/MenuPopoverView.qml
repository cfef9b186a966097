pragma ComponentBehavior: Bound

import QtQuick
import Tavrilon

// The panel's content inside its bubble chrome: the page the panel model names (the task picker, or the
// new-task and hidden-tasks pages), 360 wide and as tall as the page, with the arrow pointing at the status
// item at `arrowX` (from the left edge; on the bottom edge when `arrowAtBottom`).
Item {
    id: root

    required property MainPanelPresenter presenter
    property real arrowX: width / 2
    property bool arrowAtBottom: false

    readonly property int arrowHeight: 8
    readonly property bool onMain: root.presenter.onMainPage

    implicitWidth: 360
    implicitHeight: page.implicitHeight + root.arrowHeight

    Rectangle {
        id: arrow

        width: 16
        height: 16
        rotation: 45
        x: Math.max(14, Math.min(root.width - 30, root.arrowX - 8))
        y: root.arrowAtBottom ? root.height - root.arrowHeight - 9 : root.arrowHeight - 7
        color: Design.windowBackground
        border.color: Design.separator
    }

    Rectangle {
        id: chrome

        objectName: "panelChrome"
        anchors.fill: parent
        anchors.topMargin: root.arrowAtBottom ? 0 : root.arrowHeight
        anchors.bottomMargin: root.arrowAtBottom ? root.arrowHeight : 0
        radius: 10
        color: Design.windowBackground
        border.color: Design.separator

        Rectangle {
            // Hides the arrow's inner half so arrow and bubble read as one shape.
            x: arrow.x - 2
            y: root.arrowAtBottom ? parent.height - 2 : 1
            width: 20
            height: 2
            color: Design.windowBackground
        }
    }

    Item {
        id: page

        objectName: "panelPage"
        y: root.arrowAtBottom ? 0 : root.arrowHeight
        width: root.width
        implicitHeight: root.onMain ? mainLoader.implicitHeight : otherPage.implicitHeight

        Loader {
            id: mainLoader

            width: parent.width
            active: root.onMain
            visible: active

            sourceComponent: MainPanel {
                objectName: "mainPanel"
                presenter: root.presenter
            }
        }

        PanelPagePlaceholder {
            id: otherPage

            objectName: "otherPage"
            width: parent.width
            visible: !root.onMain
            presenter: root.presenter
        }
    }

    // The shortcut layer of the task picker: Ctrl in place of the original Command key. Ctrl+H hides the
    // selected task, since Ctrl+Backspace belongs to the search field (it deletes a word there).
    Shortcut { sequence: "Ctrl+N"; enabled: root.onMain; onActivated: root.presenter.newTaskShortcut() }
    Shortcut { sequence: "Ctrl+."; enabled: root.onMain; onActivated: root.presenter.stopShortcut() }
    Shortcut { sequence: "Ctrl+R"; enabled: root.onMain; onActivated: root.presenter.reportsShortcut() }
    Shortcut { sequence: "Ctrl+,"; enabled: root.onMain; onActivated: root.presenter.settingsShortcut() }
    Shortcut { sequence: "Ctrl+H"; enabled: root.onMain; onActivated: root.presenter.hideShortcut() }
    Shortcut { sequence: "Ctrl+I"; enabled: root.onMain; onActivated: root.presenter.infoShortcut() }

    Repeater {
        model: 9

        delegate: Item {
            id: accountKey

            required property int index

            Shortcut {
                sequence: "Ctrl+" + (accountKey.index + 1)
                enabled: root.onMain
                onActivated: root.presenter.accountShortcut(accountKey.index + 1)
            }
        }
    }

    // While the header asks or edits, Escape answers "Cancelar" and Return saves the edited start.
    Shortcut {
        sequence: "Escape"
        enabled: root.onMain && root.presenter.header.mode !== 0
        onActivated: root.presenter.header.mode === 1 ? root.presenter.header.cancelDiscard()
                                                      : root.presenter.header.editor.cancel()
    }
    Shortcut {
        sequence: "Return"
        enabled: root.onMain && root.presenter.header.mode === 2
        onActivated: root.presenter.header.editor.save()
    }
}
