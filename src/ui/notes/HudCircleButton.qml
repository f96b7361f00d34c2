import QtQuick
import Corvandle.Views

// A symbol centred on a small circle of primary at 0.07, as the notes panel's
// pause or resume button and its return button.
Rectangle {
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
    radius: button.side / 2
    color: Theme.fill(0.07)

    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        size: button.symbolSize
        color: Theme.secondary
    }

    HoverHandler {
        id: hover

        cursorShape: button.pointer ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        onTapped: button.clicked()
    }
    HoverTip {
        visible: button.toolTip.length > 0 && hover.hovered
        delay: 600
        text: button.toolTip
    }
}
