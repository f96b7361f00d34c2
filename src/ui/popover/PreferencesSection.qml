import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// A section of the preferences: its title, then a card holding its rows
// (separate them with PreferencesHairline).
ColumnLayout {
    id: section

    required property string title
    default property alias rows: card.data

    spacing: 8

    PlainText {
        Layout.leftMargin: 2
        Layout.rightMargin: 2
        text: section.title
        font: Theme.font(11, Font.Medium)
        color: Theme.tertiary
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight
        radius: 10
        color: Theme.fill(0.025)
        border.width: 0.5
        border.color: Theme.fill(0.07)

        ColumnLayout {
            id: card

            width: parent.width
            spacing: 0
        }
    }
}
