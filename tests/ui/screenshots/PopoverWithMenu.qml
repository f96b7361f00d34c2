import QtQuick
import Corvandle.Views

// The popover with its account menu open.
PopoverView {
    id: popover

    onOnScreenChanged: if (popover.onScreen) popover.openAccountMenu()
}
