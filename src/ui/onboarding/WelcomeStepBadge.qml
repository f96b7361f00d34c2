import QtQuick
import Corvandle.Views

// A step's number, or a checkmark once the step is done.
Rectangle {
    id: badge

    property bool done: false
    property string number: ""

    implicitWidth: 22
    implicitHeight: 22
    radius: 4
    color: badge.done ? Theme.alpha(WelcomePalette.emerald, 0.12) : Theme.alpha(WelcomePalette.accentBlue, 0.1)

    Symbol {
        anchors.centerIn: badge
        visible: badge.done
        name: "checkmark"
        size: 10
        color: WelcomePalette.emerald
    }

    PlainText {
        anchors.centerIn: badge
        visible: !badge.done
        text: badge.number
        font: Theme.monospaceFont(10.5, Font.Bold)
        color: WelcomePalette.accentBlue
    }
}
