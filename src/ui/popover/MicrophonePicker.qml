import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Corvandle.Views

// The microphone menu: the chosen entry's name and up-down chevrons; the
// entries open in a menu below. Names are the devices' own, shown as plain
// text. Shows no entry when the selection matches none.
T.ComboBox {
    id: picker

    required property PreferencesModel preferences

    model: picker.preferences.microphoneOptions
    textRole: "title"
    valueRole: "tag"
    currentIndex: picker.preferences.selectedMicrophoneIndex
    hoverEnabled: true
    leftPadding: 8
    rightPadding: 6
    topPadding: 3
    bottomPadding: 3
    implicitWidth: Math.min(168, picker.implicitContentWidth + picker.leftPadding + picker.rightPadding)
    implicitHeight: picker.implicitContentHeight + picker.topPadding + picker.bottomPadding
    font: Theme.font(11)

    onActivated: (index) => {
        picker.preferences.chooseMicrophone(index);
        picker.currentIndex = Qt.binding(() => picker.preferences.selectedMicrophoneIndex);
    }

    contentItem: RowLayout {
        spacing: 4

        PlainText {
            Layout.fillWidth: true
            Layout.maximumWidth: 168 - 14 - 4 - picker.leftPadding - picker.rightPadding
            text: picker.currentIndex >= 0 ? picker.displayText : ""
            font: picker.font
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Symbol {
            name: "chevron.up.chevron.down"
            size: 8.5
            color: Theme.secondary
        }
    }
    background: Rectangle {
        radius: 5
        color: picker.hovered || picker.down ? Theme.fill(0.08) : Theme.fill(0.05)
        border.width: 0.5
        border.color: Theme.fill(0.1)

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }

    delegate: T.ItemDelegate {
        id: entry

        required property int index
        required property var modelData

        width: ListView.view ? ListView.view.width : implicitWidth
        hoverEnabled: true
        highlighted: entry.ListView.isCurrentItem
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        implicitWidth: entry.implicitContentWidth + 16
        implicitHeight: entry.implicitContentHeight + 8

        contentItem: PlainText {
            text: entry.modelData.title
            font: Theme.font(11)
            color: entry.highlighted ? "white" : Theme.primary
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 4
            color: entry.highlighted ? Theme.accent : "transparent"
        }
    }

    popup: T.Popup {
        y: picker.height + 2
        width: Math.max(picker.width, 168)
        implicitHeight: Math.min(implicitContentHeight, 240) + 8
        padding: 4

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: picker.delegateModel
            currentIndex: picker.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
        }
        background: Rectangle {
            radius: 6
            color: Theme.windowBackground
            border.width: 0.5
            border.color: Theme.fill(0.15)
        }
    }
}
