import QtQuick
import Corvandle.Views

// The small bordered button at the end of a permission row. Tab reaches it
// and a focus ring shows it; Space, Return and Enter press it.
PopoverButton {
    id: button

    required property string text

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 10
    pointingHand: false
    focusRadius: 5
    accessibleName: button.text

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: WelcomePalette.pageBackground
        border.width: 1
        border.color: WelcomePalette.hairline
    }

    PlainText {
        id: label

        anchors.centerIn: parent
        text: button.text
        font: Theme.font(11.5, Font.DemiBold)
        color: Theme.primary
    }
}
