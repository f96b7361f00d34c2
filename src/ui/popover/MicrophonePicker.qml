import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Corvandle.Views
import "MenuPlacement.js" as MenuPlacement

// The microphone menu: the chosen entry's name and up-down chevrons; the
// entries open in a menu below, as wide as the longest name allows and kept
// inside the window (shifted left or up where it must), the chosen one in
// view. Names are the devices' own, shown as plain text. Shows no entry when
// the selection matches none. Tab reaches it; Space, Return or Enter open it,
// Up and Down choose while it is closed, as in any menu button.
T.ComboBox {
    id: picker

    required property PreferencesModel preferences

    model: picker.preferences.microphoneOptions
    textRole: "title"
    valueRole: "tag"
    currentIndex: picker.preferences.selectedMicrophoneIndex
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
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

    // Space opens it by itself; Return and Enter open it on their release
    // (the open list takes them itself to choose).
    Keys.onReleased: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !picker.popup.visible) {
            event.accepted = true
            picker.popup.open()
        }
    }

    FontMetrics {
        id: metrics

        font: picker.font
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
        FocusRing {
            shown: picker.visualFocus
            cornerRadius: 5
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

    // The list is named for the popup's placement; the picker is made once,
    // so its popup need not be deferred.
    // qmllint disable deferred-property-id
    popup: T.Popup {
        id: menu

        // As wide as the picker, at least 168, and wide enough for the longest name.
        readonly property real wantedWidth: {
            let widest = 0
            for (const option of picker.preferences.microphoneOptions)
                widest = Math.max(widest, metrics.advanceWidth(option.title))
            return Math.max(picker.width, 168, Math.ceil(widest) + 16 + 2 * menu.padding)
        }

        padding: 4
        implicitWidth: menu.wantedWidth
        implicitHeight: Math.min(list.contentHeight, 240) + 2 * menu.padding

        // Where popup stands, in the picker's coordinates: below it, kept inside the window.
        readonly property rect placed: {
            if (!menu.visible)
                return Qt.rect(0, 0, 0, 0)
            const root = MenuPlacement.sceneRoot(picker, picker.Window.contentItem)
            const origin = picker.mapToItem(root, 0, 0)
            const placed = MenuPlacement.place(origin.x, origin.y + picker.height + 2, menu.implicitWidth,
                                               menu.implicitHeight, root.width, root.height, 6, false)
            return Qt.rect(placed.x - origin.x, placed.y - origin.y, placed.width, placed.height)
        }

        x: menu.placed.x
        y: menu.placed.y
        width: menu.placed.width
        height: menu.placed.height
        onOpened: list.positionViewAtIndex(Math.max(0, picker.currentIndex), ListView.Contain)

        contentItem: ListView {
            id: list

            clip: true
            implicitHeight: contentHeight
            model: picker.delegateModel
            currentIndex: picker.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
        }
        background: PopupSurface {
            radius: 6
        }
    }
    // qmllint enable deferred-property-id
}
