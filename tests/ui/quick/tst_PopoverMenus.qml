import QtQuick
import QtTest
import Corvandle.Views
import Corvandle.Testing

// The popover's menus, drawn inside its window: each opens inside the window
// (the popover's view, which the window is sized to), shifted left or up where
// it must; one longer than the window scrolls, and every entry can be chosen;
// the chosen entry is in view when it opens; the keyboard works them.
TestCase {
    id: testCase

    name: "PopoverMenus"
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

    function init() {
        failOnWarning(/.?/)
    }

    function makeView(rig) {
        // TestCase itself is invisible, and pointer events skip invisible items.
        const view = createTemporaryObject(viewComponent, testCase.Window.window.contentItem, { model: rig.popover })
        verify(view)
        // It has put the keyboard focus where it goes when the popover opens.
        tryVerify(() => view.firstField === null ? view.activeFocus : view.firstField.activeFocus)
        return view
    }

    function makeRig(properties) {
        const rig = createTemporaryObject(rigComponent, testCase, properties)
        verify(rig.popover)
        return rig
    }

    function child(parent, name) {
        const found = findChild(parent, name)
        verify(found, name)
        return found
    }

    function opened(menu) {
        tryVerify(() => menu.opened)
        // The entries' places are known once the opened menu was laid out.
        waitForItemPolished(menu.contentItem)
        waitForRendering(menu.contentItem)
        return menu
    }

    function openByClick(view, buttonName, menuName) {
        mouseClick(child(view, buttonName))
        return opened(child(view, menuName))
    }

    // The menu's face lies inside the popover's view.
    function verifyInside(view, menu) {
        const face = menu.background
        const topLeft = face.mapToItem(view, 0, 0)
        const where = "menu at " + topLeft.x + "," + topLeft.y + ", " + face.width + " x " + face.height
                      + " in " + view.width + " x " + view.height
        verify(face.width > 0 && face.height > 0, where)
        verify(topLeft.x >= 0 && topLeft.y >= 0, where)
        verify(topLeft.x + face.width <= view.width && topLeft.y + face.height <= view.height, where)
    }

    function entry(menu, title) {
        const found = findChild(menu.contentItem, "menuEntry:" + title)
        verify(found, title)
        return found
    }

    // The whole entry shows in the menu's list.
    function shows(menu, item) {
        const top = item.mapToItem(menu.contentItem, 0, 0).y
        return top >= 0 && top + item.height <= menu.contentItem.height
    }

    function chooseDesign(view) {
        mouseClick(entry(openByClick(view, "destinationButton", "destinationMenu"), "Team: Design"))
        tryVerify(() => child(view, "folderRow").visible)
    }

    function test_everyEntryOfAMenuTallerThanTheWindowCanBeChosen_data() {
        return [
            { tag: "twenty folders", rig: { folderCount: 20 }, teamFirst: true, button: "folderPicker",
              menu: "folderMenu", last: "Archive", chosen: rig => rig.selectedFolderID() === "f20" },
            { tag: "twenty teams", rig: { teamCount: 20 }, teamFirst: false, button: "destinationButton",
              menu: "destinationMenu", last: "Team: Leadership",
              chosen: rig => rig.popover.recorder.recordCard.destinationName === "Leadership" }
        ]
    }

    function test_everyEntryOfAMenuTallerThanTheWindowCanBeChosen(data) {
        const rig = makeRig(Object.assign({ signedIn: true, withTeams: true }, data.rig))
        const view = makeView(rig)
        if (data.teamFirst)
            chooseDesign(view)

        let menu = openByClick(view, data.button, data.menu)
        verifyInside(view, menu)
        const list = menu.contentItem
        verify(list.contentHeight > list.height, "the menu scrolls")
        let last = entry(menu, data.last)
        verify(!shows(menu, last))

        // The wheel brings the last entry into view; a click chooses it.
        tryVerify(() => {
            if (!shows(menu, last))
                mouseWheel(list, list.width / 2, list.height / 2, 0, -120)
            return shows(menu, last)
        }, 5000)
        mouseClick(last)
        verify(!menu.visible)
        verify(data.chosen(rig))

        // Opened again, the chosen entry is in view and highlighted.
        menu = openByClick(view, data.button, data.menu)
        verifyInside(view, menu)
        last = entry(menu, data.last)
        verify(shows(menu, last))
        compare(menu.highlightedIndex, menu.entries.length - 1)
        keyClick(Qt.Key_Escape)
        verify(!menu.visible)
    }

    function test_theMicrophoneMenuOpensInsideTheWindowWithWholeNames_data() {
        return [
            { tag: "English", chinese: false },
            { tag: "Chinese", chinese: true }
        ]
    }

    function test_theMicrophoneMenuOpensInsideTheWindowWithWholeNames(data) {
        const rig = makeRig({ signedIn: true })
        if (data.chinese)
            rig.useChinese()
        rig.setInputDevices(["Built-in Audio Analog Stereo", "Logitech BRIO 4K Stream Edition Webcam Microphone",
                             "Jabra Evolve2 65 Bluetooth Headset (Hands-Free)"])
        rig.popover.triggerMenuAction(PopoverModel.OpenPreferences)
        const view = makeView(rig)
        const picker = child(view, "microphonePicker")
        // The short system default is chosen: the picker is narrower than its menu.
        compare(picker.currentIndex, 0)
        verify(picker.width < 168)

        mouseClick(picker)
        const popup = opened(picker.popup)
        verifyInside(view, popup)
        const list = popup.contentItem
        compare(list.count, 4)
        for (let i = 0; i < list.count; ++i) {
            const name = list.itemAtIndex(i).contentItem
            verify(!name.truncated, name.text)
        }

        // A click chooses the longest name; the menu opens again inside the window.
        mouseClick(list.itemAtIndex(2))
        compare(rig.popover.preferences.selectedMicrophoneIndex, 2)
        mouseClick(picker)
        verifyInside(view, opened(picker.popup))
        keyClick(Qt.Key_Escape)
    }

    function test_theKeyboardWorksTheMenus() {
        const rig = makeRig({ signedIn: true, withTeams: true })
        const view = makeView(rig)
        const card = rig.popover.recorder.recordCard

        // The destination menu opens at the chosen entry; Down skips the divider.
        const destination = child(view, "destinationButton")
        destination.forceActiveFocus()
        keyClick(Qt.Key_Space)
        const destinations = opened(child(view, "destinationMenu"))
        compare(destinations.highlightedIndex, 0)
        keyClick(Qt.Key_Down)
        compare(destinations.highlightedIndex, 2)
        keyClick(Qt.Key_Return)
        verify(!destinations.visible)
        compare(card.destinationName, "Design")
        verify(destination.activeFocus, "the focus is back on the menu's button")

        // Esc closes without choosing.
        keyClick(Qt.Key_Return)
        opened(destinations)
        compare(destinations.highlightedIndex, 2)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Escape)
        verify(!destinations.visible)
        compare(card.destinationName, "Design")
        verify(destination.activeFocus)

        // The account menu opens at the window's right edge, the window growing
        // for it; the address cannot be chosen.
        const menuButton = child(view, "menuButton")
        menuButton.forceActiveFocus()
        keyClick(Qt.Key_Return)
        const account = opened(child(view, "accountMenu"))
        verifyInside(view, account)
        compare(account.highlightedIndex, -1)
        keyClick(Qt.Key_Down)
        compare(account.entries[account.highlightedIndex].title, "Preferences…")
        keyClick(Qt.Key_Up)
        compare(account.entries[account.highlightedIndex].title, "Preferences…")
        keyClick(Qt.Key_Space)
        tryVerify(() => findChild(view, "launchAtLogin") !== null)
    }
}
