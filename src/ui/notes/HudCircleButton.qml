import QtQuick
import Corvandle.Views

// A symbol centred on a small circle of primary at 0.07, as the notes panel's
// pause or resume button and its return button. Tab reaches it, a focus ring
// shows it, and Space, Return or Enter press it.
PopoverButton {
    id: button

    property real side: 24
    property string symbol
    property real symbolSize: 10
    property string toolTip
    // The pointing hand while the pointer is over it.
    property bool pointer: false

    signal clicked

    implicitWidth: button.side
    implicitHeight: button.side
    focusRadius: button.side / 2
    pointingHand: button.pointer
    accessibleName: button.toolTip
    onActivated: button.clicked()

    Rectangle {
        anchors.fill: parent
        radius: button.side / 2
        color: Theme.fill(0.07)
    }

    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        size: button.symbolSize
        color: Theme.secondary
    }

    HoverTip {
        visible: button.toolTip.length > 0 && button.hovered
        delay: 600
        text: button.toolTip
    }
}
