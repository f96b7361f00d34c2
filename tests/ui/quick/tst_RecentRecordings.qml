import QtQuick
import QtTest
import Corvandle.Views
import Corvandle.Testing

// The recent list over the real coordinator on fakes: a click on a row
// expands it, its buttons reach the library's row actions, the copy button the
// application's clipboard.
TestCase {
    id: testCase

    name: "RecentRecordings"
    when: windowShown
    visible: true
    width: 360
    height: 400

    Component {
        id: rigComponent

        PanelsRig {}
    }

    Component {
        id: viewComponent

        RecentRecordingsSection {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function child(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name)
        return item
    }

    // The row showing the recording titled `title`.
    function row(view, title) {
        const rows = child(view, "recentRows")
        for (let i = 0; i < rows.count; ++i) {
            const item = rows.itemAtIndex(i)
            if (item && item.title === title)
                return item
        }
        fail("no row titled " + title)
    }

    function makeList(recordings, width) {
        const rig = createTemporaryObject(rigComponent, testCase)
        rig.make(recordings)
        const view = createTemporaryObject(viewComponent, testCase, { model: rig.recent, width: width || testCase.width })
        verify(view !== null)
        const rows = child(view, "recentRows")
        tryVerify(() => rows.count === recordings.length && rows.itemAtIndex(rows.count - 1) !== null)
        return { rig: rig, view: view }
    }

    function test_aRowsButtonsReachTheLibrary_data() {
        return [
            { tag: "open the team page", recording: { title: "Review", team: "Design" }, button: "openWebPage",
              done: rig => rig.desktopRequests().length === 1
                           && /^open https?:.*teamId=t1.*recordingId=remote-1/.test(rig.desktopRequests()[0]) },
            { tag: "re-sync", recording: { title: "Review", team: "Design" }, button: "resync",
              done: rig => rig.deliveries() === 1 },
            { tag: "re-sync a failed one", recording: { title: "Review", state: "failed" }, button: "resync",
              done: rig => rig.deliveries() === 1 },
            { tag: "reveal", recording: { title: "Review" }, button: "reveal",
              done: rig => rig.desktopRequests().length === 1 && /^(reveal|open folder) \//.test(rig.desktopRequests()[0]) }
        ]
    }

    function test_aRowsButtonsReachTheLibrary(data) {
        const list = makeList([data.recording, { title: "Older" }])
        const review = row(list.view, "Review")
        // The buttons show under the pointer (a failed row shows them anyway).
        mouseMove(child(review, "topLine"))
        tryVerify(() => review.hovered)
        const button = child(review, data.button)
        verify(button.visible)
        // The buttons stand at the trailing edge once the row was laid out with them.
        tryVerify(() => button.mapToItem(review, 0, 0).x > review.width / 2)
        compare(list.rig.deliveries(), 0)
        mouseClick(button)
        tryVerify(() => data.done(list.rig))
        verify(!review.expanded, "a click on a button does not expand the row")
    }

    function test_aClickExpandsOnlyARowWithDetails() {
        const list = makeList([{ title: "Weekly sync", notes: ["Pricing"] }, { title: "Standup", notes: ["Hiring"] },
                               { title: "Plain" }])
        const weekly = row(list.view, "Weekly sync")
        const standup = row(list.view, "Standup")
        const plain = row(list.view, "Plain")

        mouseClick(child(weekly, "topLine"))
        verify(weekly.expanded)
        // Another row expands in its place; a row without details does not.
        mouseClick(child(standup, "topLine"))
        verify(standup.expanded)
        verify(!weekly.expanded)
        mouseClick(child(plain, "topLine"))
        verify(!plain.expanded)
        verify(standup.expanded)
        mouseClick(child(standup, "topLine"))
        verify(!standup.expanded)
    }

    function test_copyPutsTheNotesOnTheClipboard_data() {
        return [
            { tag: "notes and a bookmark", transcript: undefined, notes: ["Pricing", "  ", "Next steps"],
              copied: "[00:15] Pricing\n[01:30] Bookmark\n[02:45] Next steps" },
            { tag: "transcript and a note", transcript: "  We agreed on April.\n", notes: ["Legal"],
              copied: "We agreed on April.\n\n[00:15] Legal" },
            // Counts as details and expands, copies nothing, and still shows the mark.
            { tag: "blank transcript", transcript: " \n ", notes: [], copied: "kept" }
        ]
    }

    function test_copyPutsTheNotesOnTheClipboard(data) {
        const rig = createTemporaryObject(rigComponent, testCase)
        const recording = { title: "Weekly sync", notes: data.notes }
        if (data.transcript !== undefined)
            recording.transcript = data.transcript
        rig.make([recording, { title: "Older" }])
        rig.setClipboardText("kept")
        const view = createTemporaryObject(viewComponent, testCase, { model: rig.recent, width: testCase.width })
        verify(view !== null)
        const weekly = row(view, "Weekly sync")

        mouseClick(child(weekly, "topLine"))
        verify(weekly.expanded)
        // The details open in a short animation: clicks reach the button once it is all shown.
        tryCompare(child(weekly, "details"), "openness", 1)
        waitForItemPolished(weekly)
        mouseClick(child(weekly, "copyNotes"))
        compare(rig.clipboardText(), data.copied)
        verify(weekly.copied)

        // The mark clears when its time comes; the clipboard keeps the text.
        compare(rig.runDelays(), 1)
        verify(!weekly.copied)
        compare(rig.clipboardText(), data.copied)
    }

    // A second line too long for its row is cut at its end: the buttons that
    // show under the pointer (or with the keyboard in the row) stay whole
    // inside the row, in the popover's width.
    function test_aLongSecondLineLeavesRoomForTheButtons_data() {
        return [
            { tag: "a team's folder and notes", recording: { title: "Pipeline review", team: "Sales",
              folder: "Folder 11 internal", notes: ["a", "b", "c", "d"] } },
            { tag: "a long folder name", recording: { title: "Pipeline review", team: "Sales",
              folder: "Customer escalations and renewals for the northern region" } },
            { tag: "a long team name", recording: { title: "Pipeline review",
              team: "Regional sales and partner success, Europe", notes: ["a"] } }
        ]
    }

    function test_aLongSecondLineLeavesRoomForTheButtons(data) {
        const list = makeList([data.recording, { title: "Older" }], 316)
        const review = row(list.view, "Pipeline review")
        mouseMove(child(review, "topLine"))
        tryVerify(() => review.hovered)
        waitForRendering(list.view)
        for (const name of ["openWebPage", "resync", "reveal"]) {
            const button = child(review, name)
            verify(button.visible, name)
            compare(button.width, 22, name)
            const box = button.mapToItem(review, 0, 0, button.width, button.height)
            verify(box.x >= 0 && box.x + box.width <= review.width - 8 + 0.01,
                   name + " at " + box.x + ".." + (box.x + box.width) + " of " + review.width)
        }
        const subtitle = child(review, "subtitle")
        const line = subtitle.mapToItem(review, 0, 0, subtitle.width, subtitle.height)
        verify(line.x + line.width <= child(review, "actions").mapToItem(review, 0, 0).x,
               "the second line ends before the buttons")
    }
}
