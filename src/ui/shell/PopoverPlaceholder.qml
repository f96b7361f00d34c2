import QtQuick
import Corvandle.Views

// What the popover window shows until the popover's own view is there: an
// empty popover of its width with the program's mark.
Rectangle {
    id: placeholder

    implicitWidth: 348
    implicitHeight: 240
    width: implicitWidth
    height: implicitHeight
    color: Theme.windowBackground

    Symbol {
        anchors.centerIn: parent
        name: "BrandIcon"
        size: 48
    }
}
