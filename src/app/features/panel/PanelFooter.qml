import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The panel's bottom bar: today's total, the refresh state, the hidden tasks, reports and settings.
RowLayout {
    id: root

    required property PanelFooterPresenter presenter

    spacing: 14

    ColumnLayout {
        spacing: 0
        // Read as one line, as it is seen: "Hoy 40 min".
        Accessible.role: Accessible.StaticText
        Accessible.name: "Hoy " + root.presenter.todayText

        Text {
            Accessible.ignored: true
            text: "Hoy"
            font: Design.caption2Font
            color: Design.secondaryText
        }

        Text {
            objectName: "footerToday"
            Accessible.ignored: true
            text: root.presenter.todayText
            font: Design.weighted(Design.calloutFont, Font.Medium)
            color: Design.primaryText
        }
    }

    Item { Layout.fillWidth: true }

    // Made only while a shown panel refreshes: a spinner merely stopped or hidden still animates its fade
    // and turn, and in a hidden window those never end, waking the program many times a second.
    Loader {
        active: root.presenter.live && root.presenter.refreshing
        visible: active

        sourceComponent: BusyIndicator {
            objectName: "footerSpinner"
            Accessible.name: "Actualizando tareas"
            running: true
            implicitWidth: 16
            implicitHeight: 16
        }
    }

    SymbolIcon {
        objectName: "footerWarning"
        visible: root.presenter.failed
        symbol: "exclamation-triangle-fill"
        size: 14
        color: Design.yellow
        Accessible.name: root.presenter.errorText
        // The only place a failed refresh is told: its reason shows when the pointer rests on it.
        ToolTip.text: root.presenter.errorText
        ToolTip.visible: warningHover.hovered
        ToolTip.delay: Design.helpDelay

        HoverHandler { id: warningHover }
    }

    PlainButton {
        id: hiddenButton

        objectName: "footerHidden"
        Accessible.name: "Tareas ocultas hoy: " + root.presenter.hiddenText
        visible: root.presenter.hiddenCount > 0
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight
        ToolTip.text: "Tareas ocultas hoy"
        ToolTip.visible: hiddenButton.hovered
        ToolTip.delay: Design.helpDelay
        onClicked: root.presenter.showHidden()

        FocusRing {
            shown: hiddenButton.visualFocus
        }

        contentItem: Row {
            spacing: 4

            Text {
                text: root.presenter.hiddenText
                font: Design.calloutFont
                color: Design.secondaryText
            }

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "eye-slash"
                size: 13
                color: Design.secondaryText
            }
        }
    }

    FooterButton {
        id: reportsButton

        objectName: "footerReports"
        title: "Informes"
        symbol: "pie-chart"
        focusPolicy: Qt.TabFocus
        onClicked: root.presenter.openReports()

        FocusRing {
            shown: reportsButton.visualFocus
        }
    }

    PlainButton {
        id: settingsButton

        objectName: "footerSettings"
        Accessible.name: "Ajustes"
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        implicitWidth: 16
        implicitHeight: 16
        ToolTip.text: "Ajustes (Ctrl+,)"
        ToolTip.visible: settingsButton.hovered
        ToolTip.delay: Design.helpDelay
        onClicked: root.presenter.openSettings()

        FocusRing {
            shown: settingsButton.visualFocus
        }

        contentItem: SymbolIcon {
            symbol: "gear"
            size: 14
            color: Design.secondaryText
        }
    }
}
