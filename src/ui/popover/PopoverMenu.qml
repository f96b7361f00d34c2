import QtQuick
import QtQuick.Templates as T
import Corvandle.Views
import "MenuPlacement.js" as MenuPlacement

// A menu drawn inside the popover's window: a menu window of its own would
// take the focus from the popover, which then closes. `entries` are maps with
// `title` and optionally `divider`, `inert` (shown, not choosable), `symbol`,
// `checked` and `destructive`; choosing one closes the menu and emits `chosen`
// with its index.
//
// Open it with `popup(item, x, y)`: it opens there, shifted left or up as far
// as it must to stay inside the window, and scrolls where it is taller than
// the window (unless `growsWindow`: the window then grows to its bottom). The
// chosen entry (`currentIndex`, by default the checked one) is in view and
// highlighted when it opens. Up and Down move the highlight, Return, Enter and
// Space choose, Esc closes; the keyboard focus then goes back where it was.
T.Popup {
    id: menu

    property var entries: []
    property int currentIndex: menu.entries.findIndex(entry => entry.checked === true)
    property bool growsWindow: false
    // The entry under the pointer or chosen by the arrow keys; -1 for none.
    property int highlightedIndex: -1
    readonly property bool hasSymbols: menu.entries.some(entry => !!entry.symbol || entry.checked !== undefined)
    readonly property real entryHeight: 24
    readonly property real dividerHeight: 9
    readonly property real listHeight: menu.entryTop(menu.entries.length)
    // The room kept to the window's edges (the shadow shows there).
    readonly property real windowMargin: 6
    // Where popup() was asked to open the menu, in its item's coordinates.
    property point wanted
    property Item focusBefore: null
    readonly property rect placed: menu.visible ? menu.placement() : Qt.rect(0, 0, 0, 0)

    signal chosen(int index)

    function popup(item, x, y) {
        menu.parent = item
        menu.wanted = Qt.point(x, y)
        menu.focusBefore = item.Window.activeFocusItem
        menu.open()
    }

    function isDivider(index) {
        return !!menu.entries[index].divider
    }

    function choosable(index) {
        return index >= 0 && index < menu.entries.length && !menu.isDivider(index) && !menu.entries[index].inert
    }

    // The top of the entry at `index` inside the list (the bottom of the last for the length).
    function entryTop(index) {
        let top = 0
        for (let i = 0; i < index; ++i)
            top += menu.isDivider(i) ? menu.dividerHeight : menu.entryHeight
        return top
    }

    function widestTitle() {
        let widest = 0
        for (const entry of menu.entries)
            widest = Math.max(widest, metrics.advanceWidth(entry.title || ""))
        return widest
    }

    // Where the menu stands, in its item's coordinates: where popup() asked,
    // kept inside the window.
    function placement() {
        const item = menu.parent
        if (item === null)
            return Qt.rect(menu.wanted.x, menu.wanted.y, menu.implicitWidth, menu.implicitHeight)
        const root = MenuPlacement.sceneRoot(item, item.Window.contentItem)
        const origin = item.mapToItem(root, 0, 0)
        const placed = MenuPlacement.place(origin.x + menu.wanted.x, origin.y + menu.wanted.y, menu.implicitWidth,
                                           menu.implicitHeight, root.width, root.height, menu.windowMargin,
                                           menu.growsWindow)
        return Qt.rect(placed.x - origin.x, placed.y - origin.y, placed.width, placed.height)
    }

    // Scrolls the list the least that shows the entry at `index` whole.
    function showEntry(index) {
        if (index < 0)
            return
        const top = menu.entryTop(index)
        const bottom = top + (menu.isDivider(index) ? menu.dividerHeight : menu.entryHeight)
        if (top < list.contentY)
            list.contentY = top
        else if (bottom > list.contentY + menu.availableHeight)
            list.contentY = bottom - menu.availableHeight
    }

    // Moves the highlight to the next choosable entry in `step`'s direction.
    function moveHighlight(step) {
        let index = menu.highlightedIndex
        if (index < 0)
            index = step > 0 ? -1 : menu.entries.length
        for (index += step; index >= 0 && index < menu.entries.length; index += step) {
            if (menu.choosable(index)) {
                menu.highlightedIndex = index
                menu.showEntry(index)
                return
            }
        }
    }

    function choose(index) {
        if (!menu.choosable(index))
            return
        // Closed first: choosing may rebuild the entries, this one included.
        menu.close()
        menu.chosen(index)
    }

    x: menu.placed.x
    y: menu.placed.y
    width: menu.placed.width
    height: menu.placed.height
    padding: 5
    implicitWidth: Math.min(300, Math.max(160, menu.widestTitle() + (menu.hasSymbols ? 22 : 0) + 28))
    implicitHeight: menu.listHeight + menu.topPadding + menu.bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    focus: true

    onOpened: {
        menu.highlightedIndex = menu.choosable(menu.currentIndex) ? menu.currentIndex : -1
        // The chosen entry in the middle where the list scrolls.
        const shown = menu.availableHeight
        const middle = menu.entryTop(menu.currentIndex) + menu.entryHeight / 2 - shown / 2
        list.contentY = menu.currentIndex < 0 ? 0 : Math.max(0, Math.min(middle, menu.listHeight - shown))
    }
    onClosed: {
        if (menu.focusBefore !== null && menu.focusBefore.visible)
            menu.focusBefore.forceActiveFocus()
        menu.focusBefore = null
    }

    FontMetrics {
        id: metrics

        font: Theme.font(13)
    }

    background: PopupSurface {}

    // The list is named for the menu's functions; the menu is made once per
    // button, so its content need not be deferred.
    // qmllint disable deferred-property-id
    contentItem: Flickable {
        id: list

        objectName: "menuList"
        clip: true
        focus: true
        contentWidth: list.width
        contentHeight: menu.listHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: list.contentHeight > list.height

        Keys.onPressed: event => {
            switch (event.key) {
            case Qt.Key_Up:
                menu.moveHighlight(-1)
                break
            case Qt.Key_Down:
                menu.moveHighlight(1)
                break
            case Qt.Key_Return:
            case Qt.Key_Enter:
            case Qt.Key_Space:
                menu.choose(menu.highlightedIndex)
                break
            case Qt.Key_Tab:
            case Qt.Key_Backtab:
                // The focus stays in the open menu.
                break
            default:
                return
            }
            event.accepted = true
        }

        T.ScrollBar.vertical: T.ScrollBar {
            objectName: "menuScrollBar"
            visible: list.interactive
            policy: T.ScrollBar.AlwaysOn
            padding: 1
            implicitWidth: 6

            contentItem: Rectangle {
                implicitWidth: 4
                radius: width / 2
                color: Theme.fill(0.3)
            }
        }

        Column {
            id: entriesColumn

            width: list.width

            // (qmllint of Qt 6.4 does not see the file's ids inside a delegate.)
            // qmllint disable unqualified
            Repeater {
                model: menu.entries

                delegate: Item {
                    id: entry

                    required property var modelData
                    required property int index
                    readonly property bool isDivider: !!entry.modelData.divider
                    readonly property bool choosable: !entry.isDivider && !entry.modelData.inert
                    readonly property bool highlighted: entry.choosable && menu.highlightedIndex === entry.index
                    readonly property string symbolName: entry.modelData.checked ? "checkmark" : (entry.modelData.symbol || "")
                    readonly property color textColor: entry.highlighted ? "white"
                                                       : !!entry.modelData.inert ? Theme.secondary
                                                       : !!entry.modelData.destructive ? Theme.recordCrimson
                                                       : Theme.primary

                    objectName: entry.isDivider ? "menuDivider" : "menuEntry:" + (entry.modelData.title || "")
                    width: entriesColumn.width
                    height: entry.isDivider ? menu.dividerHeight : menu.entryHeight

                    Hairline {
                        visible: entry.isDivider
                        anchors.verticalCenter: entry.verticalCenter
                        x: 8
                        width: entry.width - 16
                        color: Theme.popupBorder
                    }
                    Rectangle {
                        visible: entry.highlighted
                        anchors.fill: entry
                        radius: 5
                        color: Theme.accentBlue
                    }

                    Row {
                        visible: !entry.isDivider
                        x: 8
                        anchors.verticalCenter: entry.verticalCenter
                        spacing: 6

                        Item {
                            visible: menu.hasSymbols
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16

                            Loader {
                                anchors.centerIn: parent
                                active: entry.symbolName !== ""

                                sourceComponent: Symbol {
                                    name: entry.symbolName
                                    size: 11
                                    color: entry.textColor
                                }
                            }
                        }
                        PlainText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: entry.width - 18 - (menu.hasSymbols ? 22 : 0)
                            text: entry.modelData.title || ""
                            font: metrics.font
                            elide: Text.ElideRight
                            color: entry.textColor
                        }
                    }

                    HoverHandler {
                        enabled: entry.choosable
                        onHoveredChanged: {
                            if (hovered)
                                menu.highlightedIndex = entry.index
                            else if (menu.highlightedIndex === entry.index)
                                menu.highlightedIndex = -1
                        }
                    }
                    TapHandler {
                        enabled: entry.choosable
                        gesturePolicy: TapHandler.ReleaseWithinBounds
                        onTapped: menu.choose(entry.index)
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
    // qmllint enable deferred-property-id
}
