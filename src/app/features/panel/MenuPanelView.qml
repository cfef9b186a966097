import QtQuick
import Tavrilon

// The panel's content inside its bubble chrome: the page the panel model names (the task picker, or the
// new-task and hidden-tasks pages), 360 wide and as tall as the page, with the arrow pointing at the status
// item at `arrowX` (from the left edge) on the top edge, on the bottom edge when `arrowAtBottom`, or at
// `arrowY` (from the top edge) on the side `arrowEdge` names beside a panel at the screen's left or right.
Item {
    id: root

    required property MainPanelPresenter presenter
    property real arrowX: width / 2
    property real arrowY: height / 2
    property bool arrowAtBottom: false
    property int arrowEdge: root.arrowAtBottom ? BubbleShape.ArrowEdge.Bottom : BubbleShape.ArrowEdge.Top

    readonly property int arrowHeight: 8
    readonly property bool arrowOnSide: root.arrowEdge === BubbleShape.ArrowEdge.Left
                                        || root.arrowEdge === BubbleShape.ArrowEdge.Right
    readonly property bool onMain: root.presenter.onMainPage

    implicitWidth: 360
    implicitHeight: page.implicitHeight + root.arrowHeight

    // The same speech bubble as the reminders': one outline, body and curved arrow together, so no seam
    // crosses the arrow. The outline stands 1 point inside the window, like the reminder bubble's.
    BubbleShape {
        objectName: "panelChrome"
        anchors.fill: parent
        anchors.margins: 1
        arrowX: root.arrowX - 1
        arrowY: root.arrowY - 1
        arrowSize: root.arrowHeight
        radius: 14
        arrowEdge: root.arrowEdge
        fillColor: Design.windowBackground
        strokeColor: Design.faded(Design.separator, 0.5)
    }

    Item {
        id: page

        objectName: "panelPage"
        x: root.arrowEdge === BubbleShape.ArrowEdge.Left ? root.arrowHeight : 0
        y: root.arrowEdge === BubbleShape.ArrowEdge.Top ? root.arrowHeight : 0
        width: root.width - (root.arrowOnSide ? root.arrowHeight : 0)
        implicitHeight: root.presenter.onNewTaskPage ? newTaskPage.implicitHeight
                        : root.presenter.onHiddenPage ? hiddenPage.implicitHeight
                                                      : mainPage.implicitHeight

        MainPanel {
            id: mainPage

            objectName: "mainPanel"
            width: parent.width
            visible: root.onMain
            presenter: root.presenter
        }

        // The other pages are made as they come on screen and let go as they leave, so the panel's first
        // opening makes only the task picker.
        Loader {
            id: newTaskPage

            width: parent.width
            active: root.presenter.onNewTaskPage
            Component.onCompleted: newTaskPage.setSource(
                "NewTaskPanel.qml", { objectName: "newTaskPage", page: root.presenter.newTaskPage })
        }

        Loader {
            id: hiddenPage

            width: parent.width
            active: root.presenter.onHiddenPage
            Component.onCompleted: hiddenPage.setSource(
                "HiddenTasksPanel.qml", { objectName: "hiddenTasksPage", page: root.presenter.hiddenTasksPage })
        }
    }

    // The shortcut layer of the task picker: Ctrl in place of the original Command key. Ctrl+H hides the
    // selected task (or shows a hidden one found by search again), since Ctrl+Backspace belongs to the search
    // field (it deletes a word there).
    Shortcut { sequence: "Ctrl+N"; enabled: root.onMain; onActivated: root.presenter.newTaskShortcut() }
    Shortcut { sequence: "Ctrl+."; enabled: root.onMain; onActivated: root.presenter.stopShortcut() }
    Shortcut { sequence: "Ctrl+R"; enabled: root.onMain; onActivated: root.presenter.reportsShortcut() }
    Shortcut { sequence: "Ctrl+,"; enabled: root.onMain; onActivated: root.presenter.settingsShortcut() }
    Shortcut { sequence: "Ctrl+H"; enabled: root.onMain; onActivated: root.presenter.hideShortcut() }
    Shortcut { sequence: "Ctrl+I"; enabled: root.onMain; onActivated: root.presenter.infoShortcut() }

    Shortcut { sequence: "Ctrl+1"; enabled: root.onMain; onActivated: root.presenter.accountShortcut(1) }
    Shortcut { sequence: "Ctrl+2"; enabled: root.onMain; onActivated: root.presenter.accountShortcut(2) }
    Shortcut { sequence: "Ctrl+3"; enabled: root.onMain; onActivated: root.presenter.accountShortcut(3) }
    Shortcut { sequence: "Ctrl+4"; enabled: root.onMain; onActivated: root.presenter.accountShortcut(4) }
    Shortcut { sequence: "Ctrl+5"; enabled: root.onMain; onActivated: root.presenter.accountShortcut(5) }
    Shortcut { sequence: "Ctrl+6"; enabled: root.onMain; onActivated: root.presenter.accountShortcut(6) }
    Shortcut { sequence: "Ctrl+7"; enabled: root.onMain; onActivated: root.presenter.accountShortcut(7) }
    Shortcut { sequence: "Ctrl+8"; enabled: root.onMain; onActivated: root.presenter.accountShortcut(8) }
    Shortcut { sequence: "Ctrl+9"; enabled: root.onMain; onActivated: root.presenter.accountShortcut(9) }

    // While the header asks or edits, Escape answers "Cancelar" wherever the keyboard is. Return is the
    // focused control's: the editor's time field saves, a focused button does what it says.
    Shortcut {
        sequence: "Escape"
        enabled: root.onMain && root.presenter.header.mode !== PanelState.HeaderMode.Normal
        onActivated: root.presenter.header.mode === PanelState.HeaderMode.ConfirmDiscard
                     ? root.presenter.header.cancelDiscard() : root.presenter.header.editor.cancel()
    }
}
