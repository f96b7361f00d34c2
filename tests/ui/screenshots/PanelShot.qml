import QtQuick
import Corvandle.Views

// One section of the popover's panels as the popover places it: 316 wide with
// 16 of margin, on the window's background.
Rectangle {
    id: shot

    required property url view
    required property QtObject model

    implicitWidth: 348
    implicitHeight: Math.max(loader.height, 8) + 32
    color: Theme.windowBackground

    Loader {
        id: loader

        x: 16
        y: 16
        width: 316
        height: loader.item ? (loader.item as Item).implicitHeight : 0
        Component.onCompleted: loader.setSource(shot.view, {model: shot.model})
    }
}
