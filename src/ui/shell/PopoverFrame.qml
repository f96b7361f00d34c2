import QtQuick
import Corvandle.Views

// What the popover window shows: the popover's view (loaded from `viewSource`
// with `viewProperties`), sized by it, with a hairline around it that sets the
// frameless window off from the windows below (X11 draws no shadow for it).
// The window sets `maximumHeight` for its screen; the view keeps within it.
Item {
    id: frame

    required property url viewSource
    required property var viewProperties
    property real maximumHeight: Infinity

    width: Math.max(view.width, 1)
    height: Math.max(view.height, 1)

    Loader {
        id: view

        Component.onCompleted: view.setSource(frame.viewSource, frame.viewProperties)
    }

    Binding {
        target: view.item
        property: "maximumHeight"
        value: frame.maximumHeight
        when: view.status === Loader.Ready
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Theme.fill(0.16)
    }
}
