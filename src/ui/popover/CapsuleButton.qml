import QtQuick
import Corvandle.Views

// A plain button whose face is a text on a filled capsule.
PopoverButton {
    id: button

    property string text: ""
    property real textSize: 11
    property color textColor: Theme.primary
    property color fillColor: Theme.fill(0.06)
    property real horizontalPadding: 9
    property real verticalPadding: 4

    implicitWidth: label.implicitWidth + 2 * button.horizontalPadding
    implicitHeight: label.implicitHeight + 2 * button.verticalPadding
    focusRadius: button.height / 2
    accessibleName: button.text

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: button.fillColor
    }
    PlainText {
        id: label

        anchors.centerIn: parent
        text: button.text
        font: Theme.font(button.textSize, Font.Medium)
        color: button.textColor
    }
}
