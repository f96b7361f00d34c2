import QtQuick
import Corvandle.Views

// The popover's root view, 348 wide, as tall as its panel. The popover window
// (PopoverFrame) shows it with the application's coordinator; its header, menu
// and panels come with the popover's own views.
Rectangle {
    id: popover

    required property QtObject coordinator

    width: 348
    height: 240
    color: Theme.windowBackground
}
