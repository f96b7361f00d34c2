import QtQuick
import QtTest
import Corvandle.Views
import Corvandle.Testing

// The recent list over the real coordinator on fakes, its copy button on the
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
}
