import QtQuick
import Tavrilon

// The body of the reports window: its cards as the header, then the period's entries as rows. It keeps the
// keyboard's place among the entry rows. The rows are one stop of the Tab order, which an item at the foot of
// the header stands for: rows are built only while in view, and the first entries sit under the cards. That
// stop hands the keyboard to the row it last stood on (the first entry at first), built and scrolled into view.
ListView {
    id: root

    required property ReportsPresenter presenter
    // The item of the header that stands for the rows in the Tab order.
    property Item tabStop: null
    // The row the keyboard last stood on; the stop is the entry nearest to it.
    property int keyRow: 0
    // (Rows replaced or counted anew move the stop with them.)
    readonly property int tabRow: root.count >= 0 && root.presenter.entries.layoutRevision >= 0
                                  ? root.presenter.entries.entryRowNear(root.keyRow)
                                  : -1

    // Puts the keyboard on the row, scrolled into view; false when there is no such row.
    function focusRow(row) {
        if (row < 0 || row >= root.count)
            return false;
        root.keyRow = row;
        root.positionViewAtIndex(row, ListView.Contain);
        const item = root.itemAtIndex(row);
        if (!item)
            return false;
        item.forceActiveFocus(Qt.TabFocusReason);
        return true;
    }
    // The next (step 1) or previous (step -1) entry from the row, past the days' headers.
    function focusNext(row, step) {
        root.focusRow(root.presenter.entries.nextEntryRow(row, step));
    }
    // Deletes the row's entry, as the menu's "Eliminar" does, and puts the keyboard on the entry that took
    // its place (the previous one after the last).
    function deleteAt(row) {
        const key = root.presenter.entries.keyAt(row);
        if (key === "")
            return;
        root.presenter.deleteEntry(key);
        root.focusRow(root.presenter.entries.entryRowNear(row));
    }
    // Tab and Shift+Tab from a row go on from the rows' stop, as if the rows stood there.
    function leaveRows(forward) {
        const next = root.tabStop ? root.tabStop.nextItemInFocusChain(forward) : null;
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }
    // The stop took the keyboard: it goes to the row, or on along the Tab order while there is none.
    function enterRows() {
        if (!root.focusRow(root.tabRow))
            root.leaveRows(true);
    }
    // Scrolls so the item, somewhere in the list, is in view whole; true when it scrolled.
    function reveal(item) {
        let inside = item;
        while (inside && inside !== root.contentItem)
            inside = inside.parent;
        if (!inside)
            return false;
        const top = item.mapToItem(root, 0, 0).y - 8;
        const bottom = top + item.height + 16;
        let y = root.contentY;
        if (top < 0)
            y += top;
        else if (bottom > root.height)
            y += Math.min(top, bottom - root.height);
        else
            return false;
        root.contentY = Math.max(root.originY, Math.min(y, root.originY + root.contentHeight - root.height));
        return true;
    }

    keyNavigationEnabled: false
    // No current row: the list gives its current row the focus whenever the rows change, which took the
    // keyboard away from the cards' controls above (a legend row choosing a client changes the rows).
    currentIndex: -1
    onCurrentIndexChanged: {
        if (root.currentIndex !== -1)
            root.currentIndex = -1;
    }
}
