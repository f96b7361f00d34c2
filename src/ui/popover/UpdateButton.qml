import QtQuick
import Corvandle.Views

// The small update button: bordered, or filled with the accent colour when
// `prominent`; faded while its action is disabled.
PopoverButton {
    id: button

    property string text: ""
    property bool prominent: false

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 6
    focusRadius: 5
    accessibleName: button.text
    opacity: button.actionEnabled ? (button.pressed ? 0.75 : 1) : 0.4

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: button.prominent ? Theme.accent : Theme.fill(button.pressed ? 0.12 : 0.06)
        border.width: button.prominent ? 0 : 0.5
        border.color: Theme.fill(0.14)
    }
    PlainText {
        id: label

        anchors.centerIn: parent
        text: button.text
        font: Theme.font(11)
        color: button.prominent ? "white" : Theme.primary
    }
}
