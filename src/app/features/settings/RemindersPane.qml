import QtQuick
import QtQuick.Layouts
import Tavrilon

// How often and when reminders come, and one on demand.
ColumnLayout {
    id: pane

    required property RemindersPresenter presenter

    objectName: "remindersPane"
    spacing: 18

    SettingsSection {
        objectName: "remindersFrequency"
        footer: pane.presenter.footer

        SettingsPicker {
            objectName: "reminderInterval"
            Layout.fillWidth: true
            label: pane.presenter.texts.interval
            choices: pane.presenter.minuteChoices
            currentIndex: pane.presenter.minuteIndex
            onChosen: index => pane.presenter.chooseMinutes(index)
        }

        SettingsToggle {
            objectName: "remindWhenIdle"
            Layout.fillWidth: true
            label: pane.presenter.texts.idle
            checked: pane.presenter.remindWhenIdle
            onToggled: on => pane.presenter.remindWhenIdle = on
        }

        SettingsPicker {
            objectName: "bubbleDismiss"
            Layout.fillWidth: true
            label: pane.presenter.texts.bubble
            choices: pane.presenter.secondChoices
            currentIndex: pane.presenter.secondIndex
            onChosen: index => pane.presenter.chooseSeconds(index)
        }
    }

    SettingsSection {
        objectName: "remindersHours"
        header: pane.presenter.texts.hoursHeader

        SettingsToggle {
            objectName: "workHoursOnly"
            Layout.fillWidth: true
            label: pane.presenter.texts.workHours
            checked: pane.presenter.workHoursOnly
            onToggled: on => pane.presenter.workHoursOnly = on
        }

        SettingsPicker {
            objectName: "workStart"
            Layout.fillWidth: true
            visible: pane.presenter.workHoursOnly
            label: pane.presenter.texts.from
            choices: pane.presenter.startHourChoices
            currentIndex: pane.presenter.startHourIndex
            onChosen: index => pane.presenter.chooseStartHour(index)
        }

        SettingsPicker {
            objectName: "workEnd"
            Layout.fillWidth: true
            visible: pane.presenter.workHoursOnly
            label: pane.presenter.texts.to
            choices: pane.presenter.endHourChoices
            currentIndex: pane.presenter.endHourIndex
            onChosen: index => pane.presenter.chooseEndHour(index)
        }

        SettingsToggle {
            objectName: "weekdaysOnly"
            Layout.fillWidth: true
            visible: pane.presenter.workHoursOnly
            label: pane.presenter.texts.weekdays
            checked: pane.presenter.weekdaysOnly
            onToggled: on => pane.presenter.weekdaysOnly = on
        }
    }

    SettingsSection {
        BorderedButton {
            objectName: "testReminder"
            text: pane.presenter.texts.test
            onClicked: pane.presenter.testReminder()
        }
    }
}
