import QtQuick

// Keeps the control with the keyboard focus in view inside `flickable`: Tab
// to a control below or above the part shown scrolls it (and its focus ring)
// in. Put it anywhere in the same window.
Item {
    id: follower

    required property Flickable flickable
    // Room kept around the control, for its focus ring.
    property real margin: 8
    readonly property Item focusItem: follower.Window.activeFocusItem

    function reveal() {
        const item = follower.focusItem
        const view = follower.flickable
        if (!item || !view || !view.contentItem)
            return
        let inside = false
        for (let ancestor = item.parent; ancestor && !inside; ancestor = ancestor.parent)
            inside = ancestor === view.contentItem
        if (!inside)
            return
        const box = item.mapToItem(view.contentItem, 0, 0, item.width, item.height)
        const top = box.y - follower.margin
        const bottom = box.y + box.height + follower.margin
        const lowest = Math.max(0, view.contentHeight - view.height)
        if (top < view.contentY)
            view.contentY = Math.max(0, top)
        else if (bottom > view.contentY + view.height)
            view.contentY = Math.min(lowest, bottom - view.height)
    }

    onFocusItemChanged: follower.reveal()
}
