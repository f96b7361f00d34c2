import QtQuick
import Corvandle.Views

// The face of what is drawn above the views inside their window, menus and
// tooltips: the popup colour inside a border, over a soft shadow that reaches
// `shadowReach` beyond its edges (a little more below), so that it stands apart
// from the window and its cards in both schemes.
Item {
    id: surface

    property real radius: 8
    readonly property int shadowReach: 8

    // The shadow: rounded rings of the shadow colour, each a pixel wider than
    // the last, so that it fades outward from the edge.
    // (qmllint of Qt 6.4 does not see the file's ids inside a delegate.)
    // qmllint disable unqualified
    Repeater {
        model: surface.shadowReach

        delegate: Rectangle {
            required property int index
            readonly property int spread: index + 1

            x: -spread
            y: -spread + 2
            width: surface.width + 2 * spread
            height: surface.height + 2 * spread
            radius: surface.radius + spread
            // Together as strong as the shadow colour at the edge.
            color: Theme.alpha(Theme.popupShadow, 1 / surface.shadowReach)
        }
    }
    // qmllint enable unqualified

    Rectangle {
        anchors.fill: parent
        radius: surface.radius
        color: Theme.popupBackground
        border.width: Theme.lineThickness(0.5, surface.Screen.devicePixelRatio)
        border.color: Theme.popupBorder
    }
}
