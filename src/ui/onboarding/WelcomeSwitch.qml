import QtQuick
import Corvandle.Views

// A small switch that always shows `on` as given (the service's state)
// and reports a flip through `flipped`; it never changes by itself, so a
// refused change leaves it where the service says. Tab reaches it and a focus
// ring shows it; Space, Return and Enter flip it.
PopoverButton {
    id: control

    property bool on: false

    signal flipped(bool on)

    implicitWidth: 30
    implicitHeight: 18
    pointingHand: false
    focusRadius: control.height / 2
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: control.on
    onActivated: control.flipped(!control.on)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: control.on ? WelcomePalette.accentBlue : Theme.fill(0.12)
        border.width: 1
        border.color: WelcomePalette.hairline

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            x: control.on ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.15)

            Behavior on x {
                NumberAnimation {
                    duration: 120
                }
            }
        }
    }
}
