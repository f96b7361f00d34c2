import QtQuick
import QtQuick.Templates as T
import Corvandle.Views

// A plain button whose face is a text on a filled capsule; the pointing hand
// while hovered.
T.AbstractButton {
    id: button

    property real textSize: 11
    property color textColor: Theme.primary
    property color fillColor: Theme.fill(0.06)

    hoverEnabled: true
    horizontalPadding: 9
    verticalPadding: 4
    implicitWidth: button.implicitContentWidth + button.leftPadding + button.rightPadding
    implicitHeight: button.implicitContentHeight + button.topPadding + button.bottomPadding

    contentItem: PlainText {
        text: button.text
        font: Theme.font(button.textSize, Font.Medium)
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        color: button.fillColor
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
