import QtQuick
import Corvandle.Views

// A row's action button: a symbol in a 22-point circle, with a tooltip.
PopoverButton {
    id: button

    required property string symbol
    required property string tip

    implicitWidth: 22
    implicitHeight: 22
    focusRadius: 11
    accessibleName: button.tip

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.fill(0.06)
    }
    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        size: 10
        color: Theme.secondary
    }

    HoverTip {
        visible: button.hovered
        delay: 600
        text: button.tip
    }
}
