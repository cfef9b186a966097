import QtQuick
import Tavrilon

// The speech bubble around a view: the view with room for the arrow above it (or below it, for a bubble
// standing above its anchor), on the bubble's outline, with a 1-point margin all round. The bubble takes the
// view's implicit size plus those margins.
Item {
    id: root

    property Item content: null
    property real arrowX: 0
    property bool arrowUp: true
    readonly property real arrowSize: 8

    implicitWidth: (root.content ? root.content.implicitWidth : 0) + 2
    implicitHeight: (root.content ? root.content.implicitHeight : 0) + root.arrowSize + 2

    onContentChanged: {
        if (root.content) {
            root.content.parent = holder;
            root.content.focus = true;
        }
    }

    BubbleShape {
        objectName: "bubbleShape"
        anchors.fill: parent
        anchors.margins: 1
        arrowX: root.arrowX
        arrowSize: root.arrowSize
        radius: 14
        arrowUp: root.arrowUp
        fillColor: Design.faded(Design.windowBackground, 0.97)
        strokeColor: Design.faded(Design.separator, 0.5)
    }

    FocusScope {
        id: holder

        objectName: "bubbleContent"
        focus: true
        x: 1
        y: 1 + (root.arrowUp ? root.arrowSize : 0)
        width: root.content ? root.content.implicitWidth : 0
        height: root.content ? root.content.implicitHeight : 0
    }
}
