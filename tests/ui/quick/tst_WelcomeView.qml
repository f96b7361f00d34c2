import QtQuick
import QtTest
import Corvandle.Views
import Corvandle.Testing

// The onboarding page over the real coordinator on fakes: the done marks, the
// email form, and the sign-in rules seen from the keyboard.
TestCase {
    id: testCase

    name: "WelcomeView"
    when: windowShown
    visible: true
    width: 468
    height: 560

    Component {
        id: rigComponent

        WelcomeRig {}
    }

    Component {
        id: viewComponent

        MacWelcomeView {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function makeView(signedIn) {
        const rig = createTemporaryObject(rigComponent, testCase)
        rig.make(signedIn)
        const view = createTemporaryObject(viewComponent, testCase, { model: rig.model })
        verify(view !== null)
        // The page has the keyboard, as in its own window.
        view.forceActiveFocus()
        return { rig: rig, view: view }
    }

    function child(view, name) {
        const item = findChild(view, name)
        verify(item !== null, name)
        return item
    }

    function openForm(view) {
        mouseClick(child(view, "emailLink"))
        verify(child(view, "emailForm").visible)
    }

    function typeInto(view, name, text) {
        const field = child(view, name).input
        field.forceActiveFocus()
        verify(field.activeFocus)
        for (const character of text)
            keyClick(character)
    }

    function typePassword(view, text) {
        typeInto(view, "passwordField", text)
    }

    function test_doneMarks_data() {
        return [
            { tag: "signed out", signedIn: false, grant: false, signInDone: false, permissionsDone: true },
            { tag: "signed in", signedIn: true, grant: false, signInDone: true, permissionsDone: true },
            { tag: "everything granted", signedIn: true, grant: true, signInDone: true, permissionsDone: true }
        ]
    }

    function test_doneMarks(data) {
        const made = makeView(data.signedIn)
        if (data.grant)
            made.rig.grantEverything()
        compare(child(made.view, "signInBadge").done, data.signInDone)
        compare(child(made.view, "signedInRow").visible, data.signInDone)
        compare(child(made.view, "emailLink").visible, !data.signInDone)
        // The fakes allow the microphone from the start.
        compare(child(made.view, "permissionsBadge").done, data.permissionsDone)
        compare(child(made.view, "microphoneAllowed").visible, true)
        compare(child(made.view, "microphoneButton").visible, false)
        compare(child(made.view, "calendarAllowed").visible, data.grant)
        compare(child(made.view, "calendarButton").visible, !data.grant)
        compare(child(made.view, "systemAudioButton").visible, true)
        compare(child(made.view, "findBadge").done, false)
    }

    function test_signedInRowShowsTheProfilesEmail() {
        const made = makeView(true)
        compare(child(made.view, "signedInText").text, "user@example.com")
    }

    function test_returnWhileBusyDoesNothing() {
        const made = makeView(false)
        made.rig.holdSignIns()
        openForm(made.view)
        typeInto(made.view, "emailField", "ada@example.com")
        typePassword(made.view, "secret")
        keyClick(Qt.Key_Return)
        compare(made.rig.runTasks(), 1)
        tryVerify(() => made.rig.model.signIn.isBusy)
        verify(!child(made.view, "continueButton").actionEnabled)
        verify(child(made.view, "continueSpinner").visible)

        keyClick(Qt.Key_Return)
        compare(made.rig.pendingTasks(), 0)

        made.rig.releaseSignIns()
        verify(made.rig.waitUntilIdle())
        compare(made.rig.signInRequests(), 1)
    }

    function test_passwordClearedAfterSignIn() {
        const made = makeView(false)
        made.rig.acceptSignIns()
        openForm(made.view)
        typeInto(made.view, "emailField", "ada@example.com")
        typePassword(made.view, "secret")
        compare(made.rig.model.signIn.password, "secret")

        keyClick(Qt.Key_Return)
        made.rig.runTasks()
        verify(made.rig.waitUntilIdle())

        compare(made.rig.model.signIn.isSignedIn, true)
        compare(made.rig.model.signIn.password, "")
        compare(child(made.view, "passwordField").input.text, "")
        compare(made.rig.model.signIn.email, "ada@example.com")
    }

    function test_refusedSignInShowsTheErrorUnderTheForm() {
        const made = makeView(false)
        made.rig.refuseSignIns()
        openForm(made.view)
        typeInto(made.view, "emailField", "ada@example.com")
        typePassword(made.view, "wrong")
        keyClick(Qt.Key_Return)
        made.rig.runTasks()
        verify(made.rig.waitUntilIdle())

        const error = child(made.view, "signInError")
        verify(error.visible)
        verify(error.text.length > 0)
        verify(child(made.view, "emailForm").visible, "the form stays")
    }

    // The browser's page stays open until the user comes back: the step says
    // so with the popover's waiting line, and its Cancel (clicked, or pressed
    // from the keyboard) ends the sign-in silently and frees the buttons.
    function test_browserSignInWaitsWithCancel_data() {
        return [
            { tag: "Apple, cancel clicked", button: "appleButton", byKey: false },
            { tag: "Google, cancel by key", button: "googleButton", byKey: true }
        ]
    }

    function test_browserSignInWaitsWithCancel(data) {
        const made = makeView(false)
        const row = child(made.view, "browserWaitRow")
        verify(!row.visible)

        mouseClick(child(made.view, data.button))
        compare(made.rig.runTasks(), 1)
        tryVerify(() => made.rig.model.signIn.isAwaitingBrowser)
        compare(made.rig.browserOpens(), 1)
        verify(row.visible)
        compare(child(made.view, "browserWaitText").text, qsTrId("auth.waitingForBrowser"))
        const cancel = child(made.view, "cancelBrowserButton")
        compare(cancel.accessibleName, qsTrId("auth.cancelBrowser"))
        // Both look as locked as they are.
        verify(!child(made.view, "appleButton").actionEnabled)
        verify(!child(made.view, "googleButton").actionEnabled)
        verify(child(made.view, "appleFace").opacity < 0.6)
        verify(child(made.view, "googleFace").children[0].opacity < 0.6)

        if (data.byKey) {
            cancel.forceActiveFocus()
            keyClick(Qt.Key_Space)
        } else {
            mouseClick(cancel)
        }
        tryVerify(() => !made.rig.model.signIn.isBusy)
        verify(!row.visible)
        verify(!child(made.view, "signInError").visible, "a cancel says nothing")
        verify(child(made.view, data.button).actionEnabled)
        compare(child(made.view, "appleFace").opacity, 1)
        compare(made.rig.model.signIn.isSignedIn, false)
    }

    function test_returnInTheEmailFieldDoesNothing() {
        const made = makeView(false)
        made.rig.acceptSignIns()
        openForm(made.view)
        child(made.view, "emailField").input.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(made.rig.pendingTasks(), 0)
    }

    function test_finishButton() {
        const made = makeView(false)
        mouseClick(child(made.view, "finishButton"))
        compare(made.rig.finishes, 1)
    }

    // The page points at this desktop's tray and names the keys as the record
    // card's hint does: no Command key, no menu bar. Without a tray there is
    // no icon to click: it says how to open the program instead.
    function test_whereToFindNamesTheTrayOrTheApplicationMenu_data() {
        return [
            { tag: "a tray", tray: true, place: "system tray" },
            { tag: "no tray", tray: false, place: "application menu" }
        ]
    }

    function test_whereToFindNamesTheTrayOrTheApplicationMenu(data) {
        const made = makeView(true)
        made.rig.setTrayIconShown(data.tray)
        const body = child(made.view, "findBody").text
        verify(body.indexOf(qsTrId("recorder.hotkeyHint")) >= 0, body)
        verify(body.indexOf("Super+Shift+M") >= 0, body)
        verify(body.indexOf(data.place) >= 0, body)
        verify(body.indexOf("\u2318") < 0, body)
        verify(body.indexOf("Menu Bar") < 0, body)
        compare(child(made.view, "trayChip").visible, data.tray)
        for (const name of ["subtitle", "findBody", "finishText"]) {
            const text = child(made.view, name).text
            compare(text.indexOf("tray") >= 0 || text.indexOf("Tray") >= 0, data.tray, name + ": " + text)
        }
    }

    // `ancestor` when it holds `item`, else null.
    function ancestorIn(item, ancestor) {
        for (let parent = item.parent; parent; parent = parent.parent) {
            if (parent === ancestor)
                return ancestor
        }
        return null
    }

    function isTextField(item) {
        return item.cursorPosition !== undefined
    }

    // A control named by a path: "a.input" takes the property input of a.
    function control(view, path) {
        const [name, property] = path.split(".")
        const item = child(view, name)
        return property ? item[property] : item
    }

    // Nothing has the focus when the page opens: the first Tab goes to the
    // step the user is at, Shift+Tab to the control just before it.
    function test_theFirstTabGoesToTheCurrentStep_data() {
        return [
            { tag: "signed out", signedIn: false, first: "appleButton", before: "finishButton" },
            { tag: "signed out, email form shown", signedIn: false, form: true, first: "emailField.input",
              before: "googleButton" },
            { tag: "signed in, microphone denied", signedIn: true, denyMicrophone: true, first: "microphoneButton",
              before: "finishButton" },
            { tag: "signed in and allowed", signedIn: true, first: "finishButton", before: "launchAtLoginSwitch" }
        ]
    }

    function test_theFirstTabGoesToTheCurrentStep(data) {
        for (const [key, expected] of [[Qt.Key_Tab, data.first], [Qt.Key_Backtab, data.before]]) {
            const made = makeView(data.signedIn)
            if (data.form)
                made.rig.model.openEmailForm()
            if (data.denyMicrophone)
                made.rig.denyMicrophone()
            verify(made.view.activeFocus)
            keyClick(key)
            const item = control(made.view, expected)
            verify(item.activeFocus, expected + ", not " + made.view.Window.activeFocusItem)
            // Out of the next page's focus chain.
            made.view.visible = false
        }
    }

    // Tab and Shift+Tab go round every control in the order on the page, each
    // showing the popover's focus ring.
    function test_tabAndShiftTabGoRoundEveryControlWithAFocusRing_data() {
        return [
            { tag: "signed out", signedIn: false,
              order: ["appleButton", "googleButton", "emailLink", "systemAudioButton", "calendarButton",
                      "launchAtLoginSwitch", "finishButton"] },
            { tag: "the email form", signedIn: false, form: true,
              order: ["appleButton", "googleButton", "emailField.input", "passwordField.input", "continueButton",
                      "systemAudioButton", "calendarButton", "launchAtLoginSwitch", "finishButton"] },
            { tag: "signed in", signedIn: true,
              order: ["systemAudioButton", "calendarButton", "launchAtLoginSwitch", "finishButton"] }
        ]
    }

    function test_tabAndShiftTabGoRoundEveryControlWithAFocusRing(data) {
        const made = makeView(data.signedIn)
        if (data.form)
            made.rig.model.openEmailForm()
        control(made.view, data.order[0]).forceActiveFocus(Qt.TabFocusReason)
        for (const [key, order] of [[Qt.Key_Tab, data.order],
                                    [Qt.Key_Backtab, [data.order[0]].concat(data.order.slice(1).reverse())]]) {
            for (let i = 1; i <= order.length; ++i) {
                keyClick(key)
                const path = order[i % order.length]
                const expected = control(made.view, path)
                verify(expected.activeFocus, path + " after " + i + " presses, not "
                                             + made.view.Window.activeFocusItem)
                const ring = findChild(isTextField(expected) ? expected.parent : expected, "focusRing")
                verify(ring !== null && ring.visible, path)
                // Scrolled into view, ring and all.
                const scroller = child(made.view, "pageScroller")
                if (scroller.contentItem.contentItem === ancestorIn(expected, scroller.contentItem.contentItem)) {
                    const box = ring.mapToItem(scroller, 0, 0, ring.width, ring.height)
                    verify(box.y >= 0 && box.y + box.height <= scroller.height,
                           path + " at " + box.y + ".." + (box.y + box.height) + " of " + scroller.height)
                }
            }
        }
    }

    function test_spaceAndReturnPressTheFocusedControl_data() {
        const rows = []
        for (const [keyName, key] of [["Space", Qt.Key_Space], ["Return", Qt.Key_Return]]) {
            rows.push({ tag: "finish, " + keyName, key: key, control: "finishButton",
                        pressed: made => made.rig.finishes === 1 })
            rows.push({ tag: "launch at login, " + keyName, key: key, control: "launchAtLoginSwitch",
                        pressed: made => made.rig.model.launchAtLoginEnabled })
            rows.push({ tag: "email link, " + keyName, key: key, control: "emailLink",
                        pressed: made => made.rig.model.showEmailForm
                                         && child(made.view, "emailField").input.activeFocus })
            rows.push({ tag: "Apple, " + keyName, key: key, control: "appleButton",
                        pressed: made => made.rig.pendingTasks() === 1 })
        }
        return rows
    }

    function test_spaceAndReturnPressTheFocusedControl(data) {
        const made = makeView(false)
        verify(!made.rig.model.launchAtLoginEnabled)
        child(made.view, data.control).forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        tryVerify(() => data.pressed(made))
    }

    // A browser sign-in started from the keyboard: the button keeps the focus
    // (and looks locked), and Esc ends the wait as Cancel does.
    function test_escapeCancelsAWaitingBrowserSignIn() {
        const made = makeView(false)
        keyClick(Qt.Key_Tab)
        const apple = child(made.view, "appleButton")
        verify(apple.activeFocus)
        keyClick(Qt.Key_Return)
        compare(made.rig.runTasks(), 1)
        tryVerify(() => made.rig.model.signIn.isAwaitingBrowser)
        verify(apple.activeFocus)
        verify(child(apple, "focusRing").visible)

        keyClick(Qt.Key_Escape)
        tryVerify(() => !made.rig.model.signIn.isBusy)
        verify(!child(made.view, "browserWaitRow").visible)
        verify(!child(made.view, "signInError").visible, "a cancel says nothing")
        compare(made.rig.model.signIn.isSignedIn, false)
    }

    // A step's control that goes away with its step leaves the focus with the
    // page: the next Tab goes to the step the user is at now.
    function test_aSignInHandsTheFocusOnToTheNextStep() {
        const made = makeView(false)
        made.rig.acceptSignIns()
        made.rig.denyMicrophone()
        openForm(made.view)
        typeInto(made.view, "emailField", "ada@example.com")
        typePassword(made.view, "secret")
        keyClick(Qt.Key_Return)
        made.rig.runTasks()
        verify(made.rig.waitUntilIdle())
        tryVerify(() => made.view.activeFocus)

        keyClick(Qt.Key_Tab)
        verify(child(made.view, "microphoneButton").activeFocus)
    }
}
