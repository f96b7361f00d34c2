import QtQuick

// Keeps the control with the keyboard focus in view inside `flickable`: Tab
// to a control below or above the part shown scrolls it (and its focus ring)
// in, through every scrolling list between the two (a list inside a
// scrolling panel) from the innermost out. Put it anywhere in the same window.
Item {
    id: follower

    required property Flickable flickable
    // Room kept around the control, for its focus ring.
    property real margin: 8
    readonly property Item focusItem: follower.Window.activeFocusItem

    // Scrolls `view` the least that shows `item` with the margin.
    function show(view, item) {
        const box = item.mapToItem(view.contentItem, 0, 0, item.width, item.height)
        const top = box.y - follower.margin
        const bottom = box.y + box.height + follower.margin
        const highest = view.originY
        const lowest = Math.max(highest, view.originY + view.contentHeight - view.height)
        if (top < view.contentY)
            view.contentY = Math.max(highest, top)
        else if (bottom > view.contentY + view.height)
            view.contentY = Math.min(lowest, bottom - view.height)
    }

    function reveal() {
        const item = follower.focusItem
        if (!item || !follower.flickable)
            return
        const views = []
        let inside = false
        for (let ancestor = item.parent; ancestor && !inside; ancestor = ancestor.parent) {
            if (ancestor instanceof Flickable)
                views.push(ancestor)
            inside = ancestor === follower.flickable
        }
        if (!inside)
            return
        for (const view of views)
            follower.show(view, item)
    }

    onFocusItemChanged: follower.reveal()
}
