import QtQuick
import Corvandle.Views

// What the popover window shows: the popover's view, with a hairline around
// it that sets the frameless window off from the windows below (X11 draws no
// shadow for it).
Item {
    id: frame

    required property QtObject coordinator

    width: view.width
    height: view.height

    PopoverView {
        id: view

        coordinator: frame.coordinator
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Theme.fill(0.16)
    }
}
