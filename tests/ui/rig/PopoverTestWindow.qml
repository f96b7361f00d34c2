import QtQuick
import Corvandle.Views

// The popover's view in a window of its own, sized to it: shown, hidden and
// shown again as the tray icon does with the popover's window.
Window {
    id: popoverWindow

    required property PopoverModel model
    readonly property PopoverView view: content

    width: content.width
    height: content.height

    PopoverView {
        id: content

        model: popoverWindow.model
    }
}
