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
        verify(!child(made.view, "continueButton").enabled)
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
        compare(cancel.text, qsTrId("auth.cancelBrowser"))
        verify(!child(made.view, "appleButton").enabled)
        verify(!child(made.view, "googleButton").enabled)

        if (data.byKey) {
            cancel.forceActiveFocus()
            keyClick(Qt.Key_Space)
        } else {
            mouseClick(cancel)
        }
        tryVerify(() => !made.rig.model.signIn.isBusy)
        verify(!row.visible)
        verify(!child(made.view, "signInError").visible, "a cancel says nothing")
        verify(child(made.view, data.button).enabled)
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
        for (const name of ["subtitle", "findBody", "finishButton"]) {
            const item = child(made.view, name)
            const text = item.text !== undefined && item.text !== "" ? item.text : item.contentItem.text
            compare(text.indexOf("tray") >= 0 || text.indexOf("Tray") >= 0, data.tray, name + ": " + text)
        }
    }
}
