import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Corvandle.Views

// A row's action button: a symbol in a 22-point circle, with a tooltip; the
// pointing hand while hovered.
T.AbstractButton {
    id: button

    required property string symbol
    required property string tip

    hoverEnabled: true
    implicitWidth: 22
    implicitHeight: 22

    ToolTip.visible: button.hovered
    ToolTip.delay: 600
    ToolTip.text: button.tip

    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.symbol
            size: 10
            color: Theme.secondary
        }
    }
    background: Rectangle {
        radius: width / 2
        color: Theme.fill(0.06)
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
