import QtQuick
import QtQuick.Templates as T
import Corvandle.Views

// The small update button: bordered, or filled with the accent colour when
// `prominent`; faded while disabled.
T.Button {
    id: button

    property bool prominent: false

    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 3
    bottomPadding: 3
    implicitWidth: button.implicitContentWidth + button.leftPadding + button.rightPadding
    implicitHeight: button.implicitContentHeight + button.topPadding + button.bottomPadding

    contentItem: PlainText {
        text: button.text
        font: Theme.font(11)
        color: button.prominent ? "white" : Theme.primary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 5
        color: button.prominent ? Theme.accent : Theme.fill(button.down ? 0.12 : 0.06)
        border.width: button.prominent ? 0 : 0.5
        border.color: Theme.fill(0.14)
    }
    opacity: button.enabled ? 1 : 0.4
}
