import QtQuick
import QtQuick.Controls
import Tavrilon

// Not a bound file: the choices are the style's own delegates, which read their row through the context
// properties (`model`, `modelData`, `index`) that a ComboBox hands them.
// qmllint disable unqualified
// The drop-down picker of every window. Screen readers and UI automation open it and pick a choice through
// the accessibility bus as a click would: Qt 6.4's controls ignore those requests unless the items answer.
ComboBox {
    id: root

    // The choice shown, which the control's name (what it sets: "Periodo") leaves out: read with it, and
    // heard again whenever it changes (Qt 6.4 tells that change as the description's).
    Accessible.description: root.displayText

    // A text the chosen value ends with that always shows whole (the task picker's " — " and client): only
    // what comes before it is cut, with "…", when the picker is too narrow.
    property string keptTail: ""

    Accessible.onPressAction: {
        if (!root.enabled)
            return;
        if (root.popup.visible)
            root.popup.close();
        else
            root.popup.open();
    }

    // The choices belong to the combo box's own delegate model, while they stand in the list of its popup.
    // Taken down (the sheet that holds it closed, its window gone), the combo box deletes its popup and list
    // first and the model, with the choices, after them; with a screen reader listening for events (as Orca
    // does), Qt 6.4 then reaches an item already gone and the program ends (QQuickItem::~QQuickItem under
    // ~QQmlDelegateModel). Emptied here, while everything is whole, the list lets its choices go in the
    // usual way first.
    Component.onDestruction: root.model = null

    // The chosen value, cut with "…" where it does not fit rather than clipped mid-letter.
    contentItem: DropDownValue {
        text: root.displayText
        keptTail: root.keptTail
        font: root.font
        color: root.palette.buttonText
    }

    delegate: MenuItem {
        id: choice

        width: ListView.view.width
        text: root.textRole ? (Array.isArray(root.model) ? modelData[root.textRole] : model[root.textRole])
                            : modelData
        font.weight: root.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: root.highlightedIndex === index
        hoverEnabled: root.hoverEnabled
        Accessible.name: choice.text
        // The list keeps the keyboard while the arrows move its highlight: screen readers are told of the
        // highlighted choice as of a focused one.
        onHighlightedChanged: {
            if (choice.highlighted && root.popup.visible)
                ScreenReader.follow(choice)
        }
        Accessible.onPressAction: {
            // The picker takes a choice's click as the user's pick: it selects, tells `activated` and closes.
            if (choice.enabled)
                choice.clicked();
        }
    }
}
