import QtQuick
import Corvandle.Views

// One track switch of the record card: its symbol (filled while on) and title,
// framed while on, in the tertiary colour while off.
PopoverButton {
    id: chip

    required property string symbol
    required property string title
    required property bool on

    implicitWidth: face.implicitWidth + 14
    implicitHeight: face.implicitHeight + 9
    focusRadius: 6
    accessibleName: chip.title
    Accessible.checkable: true
    Accessible.checked: chip.on

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: chip.on ? Theme.fill(0.075) : "transparent"
        border.width: 0.5
        border.color: Theme.fill(chip.on ? 0.12 : 0.06)
    }

    Row {
        id: face

        anchors.centerIn: parent
        spacing: 4

        Symbol {
            anchors.verticalCenter: face.verticalCenter
            name: chip.on ? chip.symbol + ".fill" : chip.symbol
            size: 10
            color: chip.on ? Theme.primary : Theme.tertiary
        }
        PlainText {
            anchors.verticalCenter: face.verticalCenter
            text: chip.title
            font: Theme.font(10.5, Font.Medium)
            color: chip.on ? Theme.primary : Theme.tertiary
        }
    }
}
