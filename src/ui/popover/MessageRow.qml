import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// A message shown as is (never read as markup), wrapping as it needs, with a
// close button.
Rectangle {
    id: row

    required property string text

    signal closed()

    implicitHeight: content.implicitHeight + 16
    radius: 8
    color: Theme.fill(0.04)

    RowLayout {
        id: content

        x: 10
        y: 8
        width: row.width - 20
        spacing: 7

        PlainText {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: row.text
            font: Theme.font(11)
            color: Theme.secondary
            wrapMode: Text.Wrap
        }

        PopoverButton {
            id: close

            objectName: "messageCloseButton"
            Layout.alignment: Qt.AlignTop
            implicitWidth: closeSymbol.width
            implicitHeight: closeSymbol.height
            focusRadius: 3
            onActivated: row.closed()

            Symbol {
                id: closeSymbol

                name: "xmark"
                size: 9.5
                color: Theme.tertiary
            }
        }
    }
}
