import QtQuick
import Corvandle.Views

// One permission: its symbol, title and subtitle; the controls given as the
// row's children go at the trailing end (only the visible ones take room).
Item {
    id: row

    required property string symbol
    required property string title
    required property string subtitle
    default property alias trailing: trailingControls.data

    implicitHeight: Math.max(texts.implicitHeight, trailingControls.implicitHeight, icon.height)

    Item {
        id: iconBox

        width: 20
        height: row.height

        Symbol {
            id: icon

            anchors.centerIn: parent
            name: row.symbol
            size: 12.5
            color: Theme.secondary
        }
    }

    Column {
        id: texts

        anchors.left: iconBox.right
        anchors.leftMargin: 10
        anchors.right: trailingControls.left
        anchors.rightMargin: 10
        anchors.verticalCenter: row.verticalCenter
        spacing: 1

        PlainText {
            width: texts.width
            text: row.title
            font: Theme.font(12.5, Font.Medium)
            elide: Text.ElideRight
        }

        PlainText {
            width: texts.width
            text: row.subtitle
            font: Theme.font(11)
            color: Theme.secondary
            wrapMode: Text.Wrap
        }
    }

    Row {
        id: trailingControls

        anchors.right: row.right
        anchors.verticalCenter: row.verticalCenter
    }
}
