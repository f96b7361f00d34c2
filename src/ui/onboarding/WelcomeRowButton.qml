import QtQuick
import QtQuick.Controls
import Corvandle.Views

// The small bordered button at the end of a permission row.
AbstractButton {
    id: button

    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5

    contentItem: PlainText {
        text: button.text
        font: Theme.font(11.5, Font.DemiBold)
        color: Theme.primary
    }

    background: Rectangle {
        radius: 5
        color: WelcomePalette.pageBackground
        border.width: 1
        border.color: WelcomePalette.hairline
    }
}
