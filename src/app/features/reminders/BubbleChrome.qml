import QtQuick
import Tavrilon

// The speech bubble around a view: the view with room for the arrow on the edge that carries it (above the
// view under a status item, below it above one, beside it next to a panel at the screen's side), on the
// bubble's outline, with a 1-point margin all round. The bubble measures the view's implicit size plus those
// margins with the arrow's room above it; one standing beside a panel is given that room's height as width.
Item {
    id: root

    property Item content: null
    property real arrowX: 0
    property real arrowY: 0
    property int arrowEdge: BubbleShape.ArrowEdge.Top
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
        arrowY: root.arrowY
        arrowSize: root.arrowSize
        radius: 14
        arrowEdge: root.arrowEdge
        fillColor: Design.faded(Design.windowBackground, 0.97)
        strokeColor: Design.faded(Design.separator, 0.5)
    }

    FocusScope {
        id: holder

        objectName: "bubbleContent"
        focus: true
        x: 1 + (root.arrowEdge === BubbleShape.ArrowEdge.Left ? root.arrowSize : 0)
        y: 1 + (root.arrowEdge === BubbleShape.ArrowEdge.Top ? root.arrowSize : 0)
        width: root.content ? root.content.implicitWidth : 0
        height: root.content ? root.content.implicitHeight : 0
    }
}
