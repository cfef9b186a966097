import QtQuick
import QtQuick.Controls
import Tavrilon

// A multi-line editor that shows `shown` and reports every edit; it is refilled only when `shown` differs
// from what it holds, so the caret stays put while the user types.
ScrollView {
    id: editor

    property string shown: ""
    property string accessibleName: ""
    readonly property alias text: area.text

    signal edited(string text)

    function leave(event: KeyEvent, forward: bool) {
        const next = area.nextItemInFocusChain(forward);
        if (next) {
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
        }
        event.accepted = true;
    }

    background: Rectangle {
        radius: 4
        color: Design.windowBackground
        border.width: 1
        border.color: area.activeFocus ? Design.accent : Design.separator
    }

    onShownChanged: {
        if (area.text !== shown) {
            area.text = shown;
        }
    }

    TextArea {
        id: area

        objectName: editor.objectName + "Area"
        font: Design.bodyFont
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        Accessible.name: editor.accessibleName
        // Tab leaves the editor as it leaves any field: a message is one line, a tab in it is no use, and
        // a keyboard user would be held here for good.
        Keys.onTabPressed: event => editor.leave(event, !(event.modifiers & Qt.ShiftModifier))
        Keys.onBacktabPressed: event => editor.leave(event, false)
        Component.onCompleted: text = editor.shown
        onTextChanged: {
            if (text !== editor.shown) {
                editor.edited(text);
            }
        }
    }
}
