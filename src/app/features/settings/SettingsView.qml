pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// The settings window's content: the sidebar of panes and the selected pane beside it, under its title.
Rectangle {
    id: root

    required property SettingsPresenter presenter
    // The sidebar's width, which the user can drag between 170 and 220 at its edge.
    property real sidebarWidth: 180

    implicitWidth: 620
    implicitHeight: 520
    color: Design.windowBackground

    // The panes switch from anywhere, a field or a pane's control included; the sidebar then has the
    // keyboard, as after a click on its row.
    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        onActivated: {
            root.presenter.cyclePanes(1);
            sidebar.forceActiveFocus(Qt.TabFocusReason);
        }
    }

    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Shift+Backtab", "Ctrl+PgUp"]
        onActivated: {
            root.presenter.cyclePanes(-1);
            sidebar.forceActiveFocus(Qt.BacktabFocusReason);
        }
    }

    // A control the keyboard reaches low in a pane (or above what is shown) comes into view.
    FocusInView {
        flickable: scroller.contentItem as Flickable
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "settingsSidebar"
            Layout.fillHeight: true
            Layout.preferredWidth: root.sidebarWidth
            color: Design.faded(Design.separator, 0.25)

            Column {
                id: sidebar

                objectName: "settingsSidebarList"
                anchors.fill: parent
                anchors.topMargin: 10
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 2
                focus: true
                // One stop of the Tab cycle, as every pane's control is: Tab and Shift+Tab come back here.
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: root.presenter.sidebarName
                Keys.onUpPressed: root.presenter.selectPrevious()
                Keys.onDownPressed: root.presenter.selectNext()

                Repeater {
                    model: root.presenter.panes

                    delegate: Rectangle {
                        id: paneRow

                        required property var modelData
                        required property int index
                        readonly property bool selected: paneRow.index === root.presenter.paneIndex
                        // Strong while the sidebar has the keyboard, quiet otherwise, as selections do.
                        readonly property bool strong: paneRow.selected && sidebar.activeFocus

                        objectName: "paneRow-" + paneRow.modelData.id
                        width: sidebar.width
                        height: 30
                        radius: 6
                        color: paneRow.strong ? Design.selectionFill
                                              : paneRow.selected ? Design.faded(Design.separator, 0.9) : "transparent"
                        Accessible.role: Accessible.ListItem
                        Accessible.name: paneRow.modelData.title
                        Accessible.selected: paneRow.selected
                        Accessible.onPressAction: root.presenter.selectIndex(paneRow.index)

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 8

                            SymbolIcon {
                                symbol: paneRow.modelData.symbol
                                size: 15
                                color: paneRow.strong ? "white" : Design.accentText
                            }

                            Text {
                                Layout.fillWidth: true
                                text: paneRow.modelData.title
                                font: Design.bodyFont
                                color: paneRow.strong ? "white" : Design.primaryText
                                elide: Text.ElideRight
                            }
                        }

                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                sidebar.forceActiveFocus();
                                root.presenter.selectIndex(paneRow.index);
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: Design.separator

            MouseArea {
                objectName: "sidebarEdge"
                anchors.fill: parent
                anchors.leftMargin: -3
                anchors.rightMargin: -3
                cursorShape: Qt.SplitHCursor
                onPositionChanged: mouse => {
                    if (pressed) {
                        const x = mapToItem(root, mouse.x, 0).x;
                        root.sidebarWidth = Math.max(170, Math.min(220, x));
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Text {
                objectName: "paneTitle"
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.bottomMargin: 8
                text: root.presenter.paneTitle
                font: Design.headlineFont
                color: Design.primaryText
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            ScrollView {
                id: scroller

                objectName: "paneScroller"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                clip: true

                // Each pane opens at its top, not where the previous one was scrolled to.
                Connections {
                    target: root.presenter

                    function onPaneChanged() {
                        (scroller.contentItem as Flickable).contentY = 0;
                    }
                }

                ColumnLayout {
                    width: scroller.availableWidth
                    spacing: 0

                    // Each pane is built while it is selected, over the presenter built for that showing.
                    Repeater {
                        model: root.presenter.showsEnvironments ? 1 : 0

                        delegate: EnvironmentsPane {
                            Layout.fillWidth: true
                            Layout.margins: 16
                            Layout.topMargin: 4
                            presenter: root.presenter.environments
                        }
                    }

                    Repeater {
                        model: root.presenter.showsReminders ? 1 : 0

                        delegate: RemindersPane {
                            Layout.fillWidth: true
                            Layout.margins: 16
                            Layout.topMargin: 4
                            presenter: root.presenter.reminders
                        }
                    }

                    Repeater {
                        model: root.presenter.showsMessages ? 1 : 0

                        delegate: MessagesPane {
                            Layout.fillWidth: true
                            Layout.margins: 16
                            Layout.topMargin: 4
                            presenter: root.presenter.messages
                        }
                    }

                    Repeater {
                        model: root.presenter.showsGeneral ? 1 : 0

                        delegate: GeneralPane {
                            Layout.fillWidth: true
                            Layout.margins: 16
                            Layout.topMargin: 4
                            presenter: root.presenter.general
                        }
                    }
                }
            }
        }
    }
}
