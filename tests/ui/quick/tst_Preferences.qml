import QtQuick
import QtTest
import Corvandle.Views
import Corvandle.Testing

// The preferences page over the real coordinator on fakes: every switch and
// the microphone picker reach their service's setter, also with the value the
// service already has, launch at login shows what the system reads back, and
// each permission button starts the desktop's settings program for it, or
// says under its row what to open when there is none.
TestCase {
    id: testCase

    name: "Preferences"
    when: windowShown
    visible: true
    width: 360
    height: 520

    Component {
        id: rigComponent

        PanelsRig {}
    }

    Component {
        id: viewComponent

        PreferencesPanel {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function makePage(prepare) {
        const rig = createTemporaryObject(rigComponent, testCase)
        if (prepare)
            prepare(rig)
        rig.make()
        const view = createTemporaryObject(viewComponent, testCase, { model: rig.preferences, width: testCase.width })
        verify(view !== null)
        return { rig: rig, view: view }
    }

    function child(view, name) {
        const item = findChild(view, name)
        verify(item !== null, name)
        return item
    }

    function test_switchesGoThroughTheirSetters_data() {
        return [
            { tag: "detect meetings", row: "autoDetectMeetings", property: "autoDetectEnabled",
              key: "corvandle.mac.autoDetectMeetings" },
            { tag: "hot keys", row: "hotkeys", property: "globalHotkeysEnabled",
              key: "corvandle.mac.globalHotkeysEnabled" },
            { tag: "reminder", row: "calendarReminder", property: "reminderEnabled",
              key: "corvandle.mac.calendar.reminderEnabled" }
        ]
    }

    function test_switchesGoThroughTheirSetters(data) {
        const page = makePage()
        const row = child(page.view, data.row)
        const preferences = page.rig.preferences
        compare(preferences[data.property], true, "a missing key reads as on")
        compare(row.control.checked, true)

        // The switch reports the value it shows, the service's own: the setter
        // still runs, which stores the key and applies the setting again.
        page.rig.forgetSetting(data.key)
        const registrations = page.rig.hotKeyRegistrations()
        row.control.toggled()
        compare(page.rig.storedSetting(data.key), true)
        compare(page.rig.hotKeyRegistrations(), registrations + (data.row === "hotkeys" ? 1 : 0))
        compare(row.control.checked, true)

        for (const expected of [false, true]) {
            mouseClick(row.control)
            compare(preferences[data.property], expected)
            compare(page.rig.storedSetting(data.key), expected)
            compare(row.control.checked, expected)
        }
    }

    function test_pickerStoresTheChoiceAlsoWhenItIsTheSelectedOne() {
        const page = makePage()
        const picker = child(page.view, "microphonePicker")
        const key = "corvandle.mac.selectedInputDeviceUID"
        compare(picker.currentIndex, 0, "the system default")
        page.rig.forgetSetting(key)

        mouseClick(picker)
        tryVerify(() => picker.popup.opened)
        // The entries' places are known once the opened list was laid out.
        waitForItemPolished(picker.popup.contentItem)
        const entry = picker.popup.contentItem.itemAtIndex(0)
        verify(entry !== null)
        mouseClick(entry)
        compare(page.rig.storedSetting(key), "__system_default__")
        compare(picker.currentIndex, 0)
    }

    function test_launchAtLoginShowsTheStatusReadBack_data() {
        return [
            { tag: "registered", refuses: false },
            { tag: "registration refused", refuses: true }
        ]
    }

    function test_launchAtLoginShowsTheStatusReadBack(data) {
        const page = makePage(rig => {
            if (data.refuses)
                rig.refuseLoginItems()
        })
        const control = child(page.view, "launchAtLogin").control
        compare(control.checked, false)

        mouseClick(control)
        compare(page.rig.loginItemRegistered(), !data.refuses)
        compare(page.rig.preferences.launchAtLoginEnabled, !data.refuses)
        compare(control.checked, !data.refuses, "the switch shows the status read back, not the click")

        // The second click turns a registered entry off, and asks again for a refused one.
        mouseClick(control)
        compare(page.rig.loginItemRegistered(), false)
        compare(control.checked, false)
    }

    function test_permissionButtonsOpenTheirSettings_data() {
        return [
            { tag: "microphone", row: "microphonePermission", programs: ["pavucontrol"],
              started: "pavucontrol --tab=4" },
            { tag: "system audio", row: "systemAudioPermission", programs: ["pavucontrol"],
              started: "pavucontrol --tab=3" },
            { tag: "calendar", row: "calendarPermission", programs: ["evolution", "pavucontrol"],
              started: "evolution -c calendar" }
        ]
    }

    function test_permissionButtonsOpenTheirSettings(data) {
        const page = makePage(rig => {
            rig.provideSettingsPrograms(data.programs)
        })
        page.rig.denyMicrophone()
        const button = child(child(page.view, data.row), "openSettings")
        verify(button.visible)
        mouseClick(button)
        tryVerify(() => page.rig.settingsProgramsStarted().length === 1)
        compare(page.rig.settingsProgramsStarted()[0], data.started)
        verify(!child(child(page.view, data.row), "settingsHelp").visible)
    }

    function test_withoutSettingsProgramsTheRowSaysWhatToOpen_data() {
        return [
            { tag: "microphone", row: "microphonePermission", says: /sound settings/ },
            { tag: "system audio", row: "systemAudioPermission", says: /sound settings/ },
            { tag: "calendar", row: "calendarPermission", says: /Evolution/ }
        ]
    }

    function test_withoutSettingsProgramsTheRowSaysWhatToOpen(data) {
        const page = makePage(rig => {
            rig.provideSettingsPrograms([])
        })
        page.rig.denyMicrophone()
        const row = child(page.view, data.row)
        const help = child(row, "settingsHelp")
        verify(!help.visible)
        const heightBefore = row.height
        mouseClick(child(row, "openSettings"))
        verify(help.visible)
        verify(data.says.test(help.text), help.text)
        tryVerify(() => row.height > heightBefore, 5000, "the line takes room of its own under the row")
    }
}
