import QtQuick
import QtTest
import Corvandle.Views
import Corvandle.Testing

// The popover's frame, menu, sign-in panel, record card, live card, call
// banner, meeting card and recent list, clicked and typed into, on the real
// coordinator over fakes of the services' doors.
TestCase {
    id: testCase

    name: "Popover"
    when: windowShown
    width: 360
    height: 900

    Component {
        id: rigComponent

        PopoverRig {}
    }

    Component {
        id: viewComponent

        PopoverView {}
    }

    Component {
        id: windowComponent

        PopoverTestWindow {}
    }

    function makePopover(signedIn, withTeams) {
        const rig = createTemporaryObject(rigComponent, testCase, { signedIn: signedIn, withTeams: withTeams === true })
        verify(rig.popover)
        // TestCase itself is invisible, and pointer events skip invisible items.
        const view = createTemporaryObject(viewComponent, testCase.Window.window.contentItem, { model: rig.popover })
        verify(view)
        return { rig: rig, view: view }
    }

    function child(view, name) {
        const found = findChild(view, name)
        verify(found, name)
        return found
    }

    function type(input, text) {
        input.forceActiveFocus()
        verify(input.activeFocus)
        for (const character of text)
            keyClick(character)
    }

    // Lets tasks posted by a click run (they start on the next pass of the event loop).
    function settle() {
        wait(0)
        wait(0)
    }

    // The entry titled `title` of the menu named `menuName`, once the menu
    // has opened (its entries take clicks only then).
    function menuEntry(view, menuName, title) {
        const menu = child(view, menuName)
        tryVerify(() => menu.opened)
        // The entries' places are known once the opened menu was laid out.
        waitForItemPolished(menu.contentItem)
        waitForRendering(menu.contentItem)
        const entry = findChild(menu.contentItem, "menuEntry:" + title)
        verify(entry, title)
        return entry
    }

    function chooseFromMenu(view, button, menuName, title) {
        mouseClick(button)
        mouseClick(menuEntry(view, menuName, title))
    }

    function test_returnInTheEmailFieldMovesToThePasswordFieldThereItSignsIn() {
        const popover = makePopover(false)
        const email = child(popover.view, "emailField").input
        const password = child(popover.view, "passwordField").input
        type(email, "ada@example.com")
        type(password, "secret")
        compare(popover.rig.popover.signIn.email, "ada@example.com")

        email.forceActiveFocus()
        keyClick(Qt.Key_Return)
        settle()
        compare(popover.rig.signInRequests(), 0)
        verify(password.activeFocus)

        password.forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryVerify(() => popover.rig.isSignedIn())
        compare(popover.rig.signInRequests(), 1)
        tryVerify(() => findChild(popover.view, "recordCardLoader") !== null)
    }

    function test_busyDisablesTheButtonsAndShowsTheSpinner() {
        const popover = makePopover(false)
        popover.rig.holdSignIns()
        const email = child(popover.view, "emailField").input
        const password = child(popover.view, "passwordField").input
        type(email, "ada@example.com")
        type(password, "secret")
        const apple = child(popover.view, "appleButton")
        const google = child(popover.view, "googleButton")
        const proceed = child(popover.view, "continueButton")
        const spinner = child(popover.view, "continueSpinner")
        verify(!spinner.visible)

        mouseClick(proceed)
        tryVerify(() => popover.rig.signInRequests() === 1)
        verify(popover.rig.isBusy())
        verify(!apple.actionEnabled)
        verify(!google.actionEnabled)
        verify(!proceed.actionEnabled)
        verify(spinner.visible)

        // Nothing starts while busy, Return in the password field included;
        // the fields stay editable.
        mouseClick(apple)
        mouseClick(google)
        mouseClick(proceed)
        password.forceActiveFocus()
        keyClick(Qt.Key_Return)
        settle()
        compare(popover.rig.browserOpens(), 0)
        compare(popover.rig.signInRequests(), 1)
        type(email, "m")
        compare(popover.rig.popover.signIn.email, "ada@example.comm")

        popover.rig.releaseHeld()
        tryVerify(() => popover.rig.isSignedIn())
        compare(popover.rig.signInRequests(), 1)
    }

    function test_passwordIsClearedOnceSignedIn() {
        const popover = makePopover(false)
        type(child(popover.view, "emailField").input, "ada@example.com")
        type(child(popover.view, "passwordField").input, "secret")
        keyClick(Qt.Key_Return)
        tryVerify(() => popover.rig.isSignedIn())
        // The menu gains the address line once the profile has loaded.
        tryVerify(() => popover.rig.popover.menuEntries.length === 10)

        popover.view.openAccountMenu()
        mouseClick(menuEntry(popover.view, "accountMenu", "Sign Out"))
        verify(!popover.rig.isSignedIn())
        const email = child(popover.view, "emailField")
        const password = child(popover.view, "passwordField")
        compare(password.input.text, "")
        compare(email.input.text, "ada@example.com")
    }

    function test_preferencesComeFromTheMenuAndGoBackToTheRecorder() {
        const popover = makePopover(true)
        verify(child(popover.view, "connectCalendar").visible)
        verify(!child(popover.view, "backButton").visible)

        chooseFromMenu(popover.view, child(popover.view, "menuButton"), "accountMenu", "Preferences…")
        tryVerify(() => findChild(popover.view, "launchAtLogin") !== null)
        verify(findChild(popover.view, "recorderPanel").item === null)
        const back = child(popover.view, "backButton")
        verify(back.visible)

        mouseClick(back)
        tryVerify(() => findChild(popover.view, "connectCalendar") !== null)
        // The unloaded panel goes on a later pass of the event loop.
        tryVerify(() => findChild(popover.view, "launchAtLogin") === null)
        verify(!back.visible)
    }

    function test_hoverMovesStraightFromOneButtonToTheNext() {
        const popover = makePopover(false)
        const apple = child(popover.view, "appleButton")
        const google = child(popover.view, "googleButton")
        mouseMove(apple)
        tryCompare(popover.rig.popover, "hoveredButtonID", "apple")
        verify(apple.tracked)
        mouseMove(google)
        tryCompare(popover.rig.popover, "hoveredButtonID", "google")
        verify(!apple.tracked)
        verify(google.tracked)
        mouseMove(popover.view, 5, 5)
        tryCompare(popover.rig.popover, "hoveredButtonID", "")
    }

    function test_startReadsTheTitleThenClearsIt() {
        const popover = makePopover(true)
        const title = child(popover.view, "titleField")
        type(title, "design review")
        keyClick(Qt.Key_Return)
        settle()
        verify(!popover.rig.isRecording())

        mouseClick(child(popover.view, "startButton"))
        compare(title.text, "")
        tryVerify(() => popover.rig.isRecording())
        compare(popover.rig.activeMeetingTitle(), "design review")
        tryVerify(() => findChild(popover.view, "pauseButton") !== null)
    }

    function test_bothChipsOffGiveTheDisabledStart() {
        const popover = makePopover(true)
        const start = child(popover.view, "startButton")
        verify(start.actionEnabled)
        mouseClick(child(popover.view, "systemAudioChip"))
        verify(start.actionEnabled)
        mouseClick(child(popover.view, "microphoneChip"))
        verify(!start.actionEnabled)
        compare(popover.rig.popover.recorder.recordCard.captureSystemAudio, false)

        const face = child(start, "startFace")
        tryCompare(face, "color", Theme.fill(0.06))
        mouseMove(start)
        tryCompare(popover.rig.popover, "hoveredButtonID", "start-record")
        compare(face.color, Theme.fill(0.06))
        mouseClick(start)
        settle()
        verify(!popover.rig.isRecording())

        mouseClick(child(popover.view, "microphoneChip"))
        verify(start.actionEnabled)
    }

    function test_choosingTheSameTeamAgainClearsTheFolder() {
        const popover = makePopover(true, true)
        const view = popover.view
        const folderRow = child(view, "folderRow")
        verify(!folderRow.visible)

        chooseFromMenu(view, child(view, "destinationButton"), "destinationMenu", "Team: Design")
        tryVerify(() => folderRow.visible)
        compare(child(view, "destinationName").text, "Design")
        const picker = child(view, "folderPicker")
        compare(picker.accessibleName, "No folder")

        chooseFromMenu(view, picker, "folderMenu", "Reviews")
        compare(popover.rig.selectedFolderID(), "f2")
        compare(picker.accessibleName, "Reviews")

        chooseFromMenu(view, child(view, "destinationButton"), "destinationMenu", "Team: Design")
        compare(popover.rig.selectedFolderID(), "")
        compare(picker.accessibleName, "No folder")
    }

    function test_folderRowAppearsWhenTheFoldersArrive() {
        const popover = makePopover(true, true)
        popover.rig.holdFolders("t1")
        chooseFromMenu(popover.view, child(popover.view, "destinationButton"), "destinationMenu", "Team: Design")
        const folderRow = child(popover.view, "folderRow")
        tryVerify(() => popover.rig.heldRequests() === 1)
        verify(!folderRow.visible)
        popover.rig.releaseHeld()
        tryVerify(() => folderRow.visible)
    }

    function test_pauseAndStopReachTheEngine() {
        const popover = makePopover(true)
        popover.rig.startRecording()
        const pause = child(popover.view, "pauseButton")
        mouseClick(pause)
        verify(popover.rig.isPaused())
        compare(pause.accessibleName, "Resume")
        mouseClick(pause)
        verify(!popover.rig.isPaused())
        compare(pause.accessibleName, "Pause")

        mouseClick(child(popover.view, "stopButton"))
        tryVerify(() => !popover.rig.isRecording() && popover.rig.recordings() === 1)
        tryVerify(() => findChild(popover.view, "startButton") !== null)
    }

    function test_returnInTheNoteFieldAddsTheTrimmedNote() {
        const popover = makePopover(true)
        popover.rig.startRecording()
        const note = child(popover.view, "noteField")
        type(note, "   ")
        keyClick(Qt.Key_Return)
        compare(popover.rig.liveNotes(), 0)
        compare(note.text, "   ")

        note.selectAll()
        type(note, " decided ")
        keyClick(Qt.Key_Return)
        compare(popover.rig.liveNotes(), 1)
        compare(note.text, "")
        mouseClick(child(popover.view, "bookmarkButton"))
        compare(popover.rig.liveNotes(), 2)
        tryCompare(child(popover.view, "lastNotes"), "visible", true)
    }

    function test_showPanelBringsUpTheNotesPanel() {
        const popover = makePopover(true)
        popover.rig.startRecording()
        mouseClick(child(popover.view, "showPanelButton"))
        verify(popover.rig.notesPanelShown())
    }

    function test_theMenusEntriesDoWhatTheySay_data() {
        return [
            { tag: "sign out", signedIn: true, entry: "Sign Out", done: rig => !rig.isSignedIn() },
            { tag: "setup guide", signedIn: false, entry: "Setup Guide…", done: rig => rig.setupGuideShows() === 1 },
            { tag: "quit", signedIn: true, entry: "Quit Corvandle", done: rig => rig.quitRequests() === 1 }
        ]
    }

    function test_theMenusEntriesDoWhatTheySay(data) {
        const popover = makePopover(data.signedIn)
        verify(!data.done(popover.rig))
        chooseFromMenu(popover.view, child(popover.view, "menuButton"), "accountMenu", data.entry)
        tryVerify(() => data.done(popover.rig))
    }

    function test_theBannerAndTheMeetingCardRecordWithTheirTitle_data() {
        return [
            { tag: "call banner", button: "recordDetectedCall", title: "Zoom",
              prepare: rig => rig.detectCall("us.zoom.xos") },
            { tag: "meeting card", button: "recordMeeting", title: "Design review",
              prepare: rig => rig.scheduleMeeting("Design review", 10) }
        ]
    }

    function test_theBannerAndTheMeetingCardRecordWithTheirTitle(data) {
        const popover = makePopover(true)
        data.prepare(popover.rig)
        const button = child(popover.view, data.button)
        tryVerify(() => button.visible)
        mouseClick(button)
        tryVerify(() => popover.rig.isRecording())
        compare(popover.rig.activeMeetingTitle(), data.title)
    }

    function test_theNewestRecordingIsInView() {
        const rig = createTemporaryObject(rigComponent, testCase, { signedIn: true, recordingCount: 5 })
        const window = createTemporaryObject(windowComponent, testCase, { model: rig.popover })
        window.show()
        const view = window.view
        const rows = child(view, "recentRows")
        verify(rows.interactive, "the list scrolls")
        // The row at the list's top shows whole.
        const topRow = () => {
            const row = rows.itemAt(0, rows.contentY)
            return row !== null && Math.abs(row.mapToItem(rows, 0, 0).y) < 0.5 ? row.title : ""
        }
        tryCompare(rows, "count", 5)
        tryVerify(() => topRow() === "Recording 1")

        // Scrolled down, closed and opened again.
        rows.positionViewAtEnd()
        verify(topRow() !== "Recording 1")
        window.hide()
        window.show()
        tryVerify(() => topRow() === "Recording 1")

        // Scrolled down, a recording ends while the popover shows.
        rows.positionViewAtEnd()
        rig.startRecording()
        mouseClick(child(view, "stopButton"))
        tryVerify(() => rig.recordings() === 6)
        tryVerify(() => topRow() === rig.lastRecordingTitle())
    }
}
