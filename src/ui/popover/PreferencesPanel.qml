import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The preferences page: general switches, audio input, permissions and updates.
ColumnLayout {
    id: panel

    required property PreferencesModel model

    spacing: 14

    PreferencesSection {
        Layout.fillWidth: true
        title: qsTrId("pref.section.general")

        PreferenceSwitchRow {
            objectName: "launchAtLogin"
            title: qsTrId("pref.launchAtLogin")
            on: panel.model.launchAtLoginEnabled
            onToggled: (checked) => panel.model.setLaunchAtLogin(checked)
        }
        PreferencesHairline {}
        PreferenceSwitchRow {
            objectName: "autoDetectMeetings"
            title: qsTrId("pref.autoDetectMeetings")
            on: panel.model.autoDetectEnabled
            onToggled: (checked) => panel.model.setAutoDetectEnabled(checked)
        }
        PreferencesHairline {}
        PreferenceSwitchRow {
            objectName: "hotkeys"
            title: qsTrId("pref.hotkeys")
            // The keys of this platform: Super is the key the hot keys call Command.
            detail: "Super+Shift+R · Super+Shift+M"
            on: panel.model.globalHotkeysEnabled
            onToggled: (checked) => panel.model.setGlobalHotkeysEnabled(checked)
        }
        PreferencesHairline {}
        PreferenceSwitchRow {
            objectName: "calendarReminder"
            title: qsTrId("pref.calendarReminder")
            on: panel.model.reminderEnabled
            onToggled: (checked) => panel.model.setReminderEnabled(checked)
        }
    }

    PreferencesSection {
        Layout.fillWidth: true
        title: qsTrId("pref.section.audio")

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 11
            Layout.rightMargin: 11
            Layout.topMargin: 8
            Layout.bottomMargin: 8

            PlainText {
                text: qsTrId("pref.microphone")
                font: Theme.font(12)
            }
            Item {
                Layout.fillWidth: true
            }
            MicrophonePicker {
                objectName: "microphonePicker"
                preferences: panel.model
            }
        }
    }

    PreferencesSection {
        Layout.fillWidth: true
        title: qsTrId("pref.section.permissions")

        PermissionRow {
            objectName: "microphonePermission"
            label: qsTrId("perm.microphone")
            granted: panel.model.microphoneAuthorized
            help: panel.model.microphoneSettingsHelp
            onOpenSettings: panel.model.openMicrophonePrivacySettings()
        }
        PreferencesHairline {}
        PermissionRow {
            objectName: "systemAudioPermission"
            label: qsTrId("perm.systemAudio")
            granted: false
            help: panel.model.systemAudioSettingsHelp
            onOpenSettings: panel.model.openScreenCapturePrivacySettings()
        }
        PreferencesHairline {}
        PermissionRow {
            objectName: "calendarPermission"
            label: qsTrId("perm.calendar")
            granted: panel.model.calendarAuthorized
            help: panel.model.calendarSettingsHelp
            onOpenSettings: panel.model.openCalendarPrivacySettings()
        }
    }

    PreferencesSection {
        Layout.fillWidth: true
        title: panel.model.updatesTitle

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 11
            Layout.rightMargin: 11
            Layout.topMargin: 9
            Layout.bottomMargin: 9

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                PlainText {
                    Layout.fillWidth: true
                    text: panel.model.versionText
                    font: Theme.font(12, Font.Medium)
                    elide: Text.ElideRight
                }
                PlainText {
                    objectName: "updateStatus"
                    visible: panel.model.updateStatusMessage !== ""
                    Layout.fillWidth: true
                    text: panel.model.updateStatusMessage
                    font: Theme.font(10.5)
                    color: panel.model.updateFound ? Theme.accent : Theme.secondary
                    wrapMode: Text.Wrap
                }
            }
            UpdateButton {
                objectName: "updateButton"
                text: panel.model.updateButtonTitle
                prominent: panel.model.updateFound
                actionEnabled: panel.model.updateButtonEnabled
                onActivated: panel.model.pressUpdateButton()
            }
        }
    }
}
