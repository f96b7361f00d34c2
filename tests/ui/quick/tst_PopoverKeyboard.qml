import QtQuick
import QtTest
import Corvandle.Views
import Corvandle.Testing

// The popover by keyboard alone: the first text field of the panel shown has
// the focus each time the popover opens; Tab and Shift+Tab go round every
// button, switch, menu button and field, each control showing its focus ring;
// Space and Return press the focused control.
TestCase {
    id: testCase

    name: "PopoverKeyboard"
    when: windowShown
    width: 360
    height: 900

    Component {
        id: rigComponent

        PopoverRig {}
    }

    Component {
        id: windowComponent

        PopoverTestWindow {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    // A rig signed in (or not), recording, or showing the preferences, and its
    // popover in a window of its own that has the keyboard.
    function openPopover(setup) {
        const rig = createTemporaryObject(rigComponent, testCase, {
            signedIn: setup.signedIn !== false, withTeams: !!setup.withTeams, recordingCount: setup.recordings || 0 })
        verify(rig.popover)
        if (setup.recording)
            rig.startRecording()
        if (setup.preferences)
            rig.popover.triggerMenuAction(PopoverModel.OpenPreferences)
        const window = createTemporaryObject(windowComponent, testCase, { model: rig.popover })
        verify(window)
        show(window)
        const view = window.view
        tryVerify(() => view.firstField === null ? view.activeFocus : view.firstField.activeFocus)
        return { rig: rig, window: window, view: view }
    }

    function show(window) {
        window.show()
        window.requestActivate()
        tryVerify(() => window.active)
    }

    function child(parent, name) {
        const found = findChild(parent, name)
        verify(found, name)
        return found
    }

    // A control named by a path: "a/b" is the child b of the child a;
    // ".control" and ".input" take that property.
    function control(view, path) {
        const [names, property] = path.split(".")
        let item = view
        for (const name of names.split("/"))
            item = child(item, name)
        return property ? item[property] : item
    }

    function isTextField(item) {
        return item.cursorPosition !== undefined
    }

    function test_theFirstTextFieldHasTheFocusWhenThePopoverOpens_data() {
        return [
            { tag: "signed out: the email field", setup: { signedIn: false }, field: "emailField.input" },
            { tag: "signed in: the title field", setup: {}, field: "titleField" },
            { tag: "recording: the note field", setup: { recording: true }, field: "noteField" }
        ]
    }

    function test_theFirstTextFieldHasTheFocusWhenThePopoverOpens(data) {
        const popover = openPopover(data.setup)
        const field = control(popover.view, data.field)
        tryVerify(() => field.activeFocus)
        keyClick("a")
        compare(field.text, "a")

        // Left elsewhere, closed and opened again: the field has it again.
        keyClick(Qt.Key_Tab)
        verify(!field.activeFocus)
        popover.window.hide()
        show(popover.window)
        tryVerify(() => field.activeFocus)
    }

    function test_theFocusGoesToTheFieldOfAPanelThatComesIn() {
        const popover = openPopover({})
        const title = control(popover.view, "titleField")
        tryVerify(() => title.activeFocus)
        // Start by keyboard: the live card's note field takes over from the title field.
        control(popover.view, "startButton").forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryVerify(() => popover.rig.isRecording())
        tryVerify(() => findChild(popover.view, "noteField") !== null && findChild(popover.view, "noteField").activeFocus)
    }

    function test_tabAndShiftTabGoRoundEveryControlWithAFocusRing_data() {
        return [
            { tag: "sign-in panel", setup: { signedIn: false },
              order: ["menuButton", "appleButton", "googleButton", "emailField.input", "passwordField.input",
                      "continueButton"] },
            { tag: "record card", setup: {},
              order: ["menuButton", "destinationButton", "systemAudioChip", "microphoneChip", "titleField",
                      "startButton", "connectCalendar"] },
            { tag: "team folders and a recording", setup: { withTeams: true, recordings: 1 }, team: true,
              order: ["menuButton", "destinationButton", "systemAudioChip", "microphoneChip", "folderPicker",
                      "titleField", "startButton", "connectCalendar", "topLine", "resync", "reveal"] },
            { tag: "live card", setup: { recording: true },
              order: ["menuButton", "showPanelButton", "bookmarkButton", "noteField", "pauseButton", "stopButton"] },
            { tag: "preferences", setup: { preferences: true },
              order: ["backButton", "menuButton", "launchAtLogin.control", "autoDetectMeetings.control",
                      "hotkeys.control", "calendarReminder.control", "microphonePicker",
                      "systemAudioPermission/openSettings",
                      "calendarPermission/openSettings", "updateButton"] }
        ]
    }

    function test_tabAndShiftTabGoRoundEveryControlWithAFocusRing(data) {
        const popover = openPopover(data.setup)
        const view = popover.view
        if (data.team) {
            popover.rig.popover.recorder.recordCard.chooseDestination(2)
            tryVerify(() => child(view, "folderRow").visible)
        }
        const first = control(view, data.order[0])
        first.forceActiveFocus()
        verify(first.activeFocus)

        for (const [key, order] of [[Qt.Key_Tab, data.order],
                                    [Qt.Key_Backtab, [data.order[0]].concat(data.order.slice(1).reverse())]]) {
            for (let i = 1; i <= order.length; ++i) {
                keyClick(key)
                const path = order[i % order.length]
                const expected = control(view, path)
                verify(expected.activeFocus, path + " after " + i + " presses, not "
                                             + popover.window.activeFocusItem)
                if (!isTextField(expected))
                    verify(child(expected, "focusRing").visible, path)
            }
        }
    }

    function test_spaceAndReturnPressTheFocusedControl_data() {
        const chipOff = rig => !rig.popover.recorder.recordCard.captureSystemAudio
        const recording = rig => rig.isRecording()
        const hotKeysOff = rig => !rig.popover.preferences.globalHotkeysEnabled
        const rows = []
        for (const [keyName, key] of [["Space", Qt.Key_Space], ["Return", Qt.Key_Return]]) {
            rows.push({ tag: "track chip, " + keyName, key: key, setup: {}, control: "systemAudioChip",
                        pressed: chipOff })
            rows.push({ tag: "Start, " + keyName, key: key, setup: {}, control: "startButton", pressed: recording })
            rows.push({ tag: "switch, " + keyName, key: key, setup: { preferences: true },
                        control: "hotkeys.control", pressed: hotKeysOff })
            rows.push({ tag: "account menu button, " + keyName, key: key, setup: {}, control: "menuButton",
                        pressed: (rig, view) => child(view, "accountMenu").opened })
            rows.push({ tag: "microphone menu, " + keyName, key: key, setup: { preferences: true },
                        control: "microphonePicker", pressed: (rig, view) => child(view, "microphonePicker").popup.opened })
        }
        return rows
    }

    function test_spaceAndReturnPressTheFocusedControl(data) {
        const popover = openPopover(data.setup)
        const target = control(popover.view, data.control)
        target.forceActiveFocus(Qt.TabFocusReason)
        verify(!data.pressed(popover.rig, popover.view))
        keyClick(data.key)
        tryVerify(() => data.pressed(popover.rig, popover.view))
    }

    // On a screen too small for it the popover keeps to the height it is given
    // and its panel scrolls under the header: Tab brings the controls below
    // into view, the last of the preferences included.
    function test_aPopoverTallerThanItsScreenScrollsItsPanel_data() {
        return [
            { tag: "preferences", setup: { preferences: true }, last: "updateButton" },
            { tag: "record card and recordings", setup: { recordings: 5 }, last: "reveal" }
        ]
    }

    function test_aPopoverTallerThanItsScreenScrollsItsPanel(data) {
        const popover = openPopover(data.setup)
        const view = popover.view
        const natural = view.height
        verify(natural > 300, "natural height " + natural)
        view.maximumHeight = 300
        compare(view.height, 300)
        tryCompare(popover.window, "height", 300)
        const scroller = child(view, "panelScroller")
        verify(scroller.scrolls)
        compare(child(view, "menuButton").mapToItem(view, 0, 0).y > 0, true, "the header stays")

        const first = control(view, data.setup.preferences ? "backButton" : "menuButton")
        first.forceActiveFocus(Qt.TabFocusReason)
        let last = null
        for (let i = 0; i < 40 && last === null; ++i) {
            keyClick(Qt.Key_Backtab)
            const item = popover.window.activeFocusItem
            if (item && item.objectName === data.last)
                last = item
        }
        verify(last !== null, data.last + " reached by Shift+Tab")
        const box = last.mapToItem(scroller, 0, 0, last.width, last.height)
        verify(box.y >= 0 && box.y + box.height <= scroller.height,
               data.last + " at " + box.y + ".." + (box.y + box.height) + " of " + scroller.height)

        view.maximumHeight = Infinity
        compare(view.height, natural)
        verify(!scroller.scrolls)
    }
}
