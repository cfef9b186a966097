import QtQuick
import Tavrilon

// A short notice: a symbol and at most four lines of text, no wider than 300 points with its insets and
// narrower when the text is short. A notice that names a file is the exception: it is shown whole, however
// many lines that takes, so the user can read where the file is.
Item {
    id: root

    property string text
    property string symbol
    // The text holds an absolute path (a word that starts with "/"): it wraps anywhere and is never cut.
    readonly property bool namesFile: /(^|\s)\/\S/.test(root.text)

    readonly property real iconSize: 15
    readonly property real gap: 6

    // A notification named by its text, read out when it comes (the window that shows it tells screen
    // readers so).
    Accessible.role: Accessible.Notification
    Accessible.name: root.text
    implicitWidth: Math.min(300, 28 + root.iconSize + root.gap + message.implicitWidth)
    implicitHeight: 20 + Math.max(root.iconSize, message.height)

    SymbolIcon {
        objectName: "toastSymbol"
        x: 14
        y: 10 + Math.max(0, (message.lineHeight0 - root.iconSize) / 2)
        symbol: root.symbol
        size: root.iconSize
        color: Design.secondaryText
    }

    Text {
        id: message

        // The first line's height, for centring the symbol on it.
        readonly property real lineHeight0: message.lineCount > 0 ? message.height / message.lineCount : 0

        objectName: "toastText"
        x: 14 + root.iconSize + root.gap
        y: 10
        width: root.width - x - 14
        text: root.text
        font: Design.calloutFont
        color: Design.primaryText
        wrapMode: Text.Wrap
        maximumLineCount: root.namesFile ? 2147483647 : 4
        elide: root.namesFile ? Text.ElideNone : Text.ElideRight
    }
}
