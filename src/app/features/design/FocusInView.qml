import QtQuick

// Keeps the keyboard in sight inside a scrolled area: whenever a control inside `flickable` takes the
// keyboard (Tab, Shift+Tab, a control that hands it on), the area scrolls by the least amount that shows the
// control whole with a small margin. Controls outside the area, and a pointer scrolling it, are left alone.
Item {
    id: root

    required property Flickable flickable
    property real margin: 8

    function bringIntoView(control) {
        const area = root.flickable;
        let up = control;
        while (up && up !== area.contentItem)
            up = up.parent;
        if (!up)
            return;
        const above = control.mapToItem(area, 0, 0).y - root.margin;
        const below = above + control.height + 2 * root.margin - area.height;
        let target = area.contentY;
        if (above < 0)
            target += above;
        else if (below > 0)
            target += Math.min(above, below);
        const lowest = area.originY + Math.max(0, area.contentHeight - area.height);
        area.contentY = Math.min(Math.max(target, area.originY), lowest);
    }

    Connections {
        target: root.Window.window

        function onActiveFocusItemChanged() {
            const control = root.Window.activeFocusItem;
            if (control)
                root.bringIntoView(control);
        }
    }
}
