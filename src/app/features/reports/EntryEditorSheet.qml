import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrilon

// Not a bound file: Qt 6.4 refuses to build a Loader's inline component when it is bound.
// qmllint disable unqualified
// The modal sheet that adds an entry by hand or edits one, over the reports window. Escape cancels. Return
// and Space act on the focused control, as a click does; Return saves only from the note (or on "Guardar"),
// so it never saves from "Cancelar" nor instead of opening a calendar.
Popup {
    id: root

    required property EntryEditorPresenter editor
    property string localeName: "es_ES"

    objectName: "entryEditor"
    width: 480
    x: parent ? Math.round((parent.width - root.width) / 2) : 0
    y: 40
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose

    // The window under the sheet is dimmed: it takes no clicks while the sheet is up.
    Overlay.modal: Rectangle {
        color: Design.faded("black", 0.25)
    }

    background: Rectangle {
        radius: 10
        color: Design.windowBackground
        border.width: 0.5
        border.color: Design.separator
    }

    // The sheet as screen readers meet it: a dialog named as its heading reads (the popup itself is not in
    // their tree).
    FocusScope {
        implicitWidth: 480
        implicitHeight: column.implicitHeight
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: root.editor.title

        Keys.onEscapePressed: root.editor.cancel()
        // What the focused control leaves of Return does nothing: saving is the note's and "Guardar"'s.
        Keys.onReturnPressed: {}
        Keys.onEnterPressed: {}

        ColumnLayout {
            id: column

            width: parent.width
            spacing: 0

            Label {
                objectName: "editorTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 16
                text: root.editor.title
                font: Design.headlineFont
                Accessible.role: Accessible.Heading
                Accessible.name: root.editor.title
            }

            GridLayout {
                Layout.fillWidth: true
                Layout.margins: 20
                columns: 2
                columnSpacing: 16
                rowSpacing: 12

                Label {
                    text: "Tarea"
                }

                DropDown {
                    objectName: "editorTask"
                    Layout.fillWidth: true
                    model: root.editor.taskLabels
                    keptTail: " — "
                    currentIndex: root.editor.taskIndex
                    Accessible.name: "Tarea"
                    onActivated: index => root.editor.taskIndex = index
                }

                Label {
                    text: "Inicio"
                }

                DateField {
                    objectName: "editorStart"
                    withTime: true
                    localeName: root.localeName
                    accessibleLabel: "Inicio"
                    pickerName: "Elegir fecha de inicio"
                    date: root.editor.startDate
                    hour: root.editor.startHour
                    minute: root.editor.startMinute
                    onPicked: (day, hour, minute) => root.editor.pickStart(day, hour, minute)
                }

                Label {
                    text: "Fin"
                }

                Loader {
                    sourceComponent: root.editor.running ? runningEnd : endPicker
                }

                Label {
                    text: "Duración"
                }

                Label {
                    objectName: "editorDuration"
                    text: root.editor.durationText
                }

                Label {
                    text: "Nota"
                }

                TextField {
                    objectName: "editorNote"
                    Layout.fillWidth: true
                    placeholderText: "Opcional"
                    text: root.editor.note
                    Accessible.name: "Nota"
                    onTextEdited: root.editor.note = text
                    onAccepted: {
                        if (root.editor.canSave)
                            root.editor.save()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 8

                BorderedButton {
                    id: deleteButton

                    objectName: "editorDelete"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    visible: !root.editor.isNew
                    text: "Eliminar"
                    palette.buttonText: Design.redText
                    onClicked: root.editor.remove()

                    FocusRing {
                        shown: deleteButton.visualFocus
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                BorderedButton {
                    id: cancelButton

                    objectName: "editorCancel"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    text: "Cancelar"
                    onClicked: root.editor.cancel()

                    FocusRing {
                        shown: cancelButton.visualFocus
                    }
                }

                // The default answer stands out by its fill, not by a frame like the focused control's: a
                // highlighted button of the style looked focused whichever control had the keyboard.
                ProminentButton {
                    id: saveButton

                    objectName: "editorSave"
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    text: "Guardar"
                    enabled: root.editor.canSave
                    onClicked: root.editor.save()

                    FocusRing {
                        shown: saveButton.visualFocus
                    }
                }
            }
        }
    }

    Component {
        id: runningEnd

        Label {
            objectName: "editorEndRunning"
            text: root.editor.endText
        }
    }

    Component {
        id: endPicker

        DateField {
            objectName: "editorEnd"
            withTime: true
            localeName: root.localeName
            accessibleLabel: "Fin"
            pickerName: "Elegir fecha de fin"
            date: root.editor.endDate
            hour: root.editor.endHour
            minute: root.editor.endMinute
            minimumDate: root.editor.startDate
            onPicked: (day, hour, minute) => root.editor.pickEnd(day, hour, minute)
        }
    }
}
