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
        Component.onCompleted: text = editor.shown
        onTextChanged: {
            if (text !== editor.shown) {
                editor.edited(text);
            }
        }
    }
}
