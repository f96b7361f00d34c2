import QtQuick
import Corvandle.Views

// The ring around a control that has the keyboard focus, drawn `outset`
// outside its parent's edges and following its corners (`cornerRadius`, the
// parent's).
Rectangle {
    id: ring

    property bool shown: false
    property real cornerRadius: 0
    property real outset: 3

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -ring.outset
    z: 100
    visible: ring.shown
    radius: ring.cornerRadius + ring.outset
    color: "transparent"
    border.width: 2.5
    border.color: Theme.focusRing
}
