import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The recent-recordings section: the header with the number of recordings,
// then "no recordings yet" or the six newest rows; from four rows on they sit
// in a scroll view 158 points high, which shows its top, the newest recording,
// when one is added and each time the window comes on screen.
ColumnLayout {
    id: section

    required property RecentRecordingsModel model
    readonly property bool onScreen: section.Window.visibility !== Window.Hidden

    function showNewest() {
        rows.positionViewAtBeginning()
    }

    spacing: 6

    onOnScreenChanged: if (section.onScreen) section.showNewest()

    // Once the list has laid out the new row.
    Timer {
        id: newestLater

        interval: 0
        onTriggered: section.showNewest()
    }

    Connections {
        target: section.model

        function onRowsInserted(parent, first) {
            if (first === 0)
                newestLater.restart()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 2
        Layout.rightMargin: 2

        PlainText {
            text: qsTrId("recent.title")
            font: Theme.font(11, Font.Medium)
            color: Theme.tertiary
        }
        Item {
            Layout.fillWidth: true
        }
        PlainText {
            objectName: "recordingCount"
            visible: section.model.totalCount > 0
            text: section.model.totalCount
            font: Theme.monospaceFont(10.5)
            color: Theme.quaternary
        }
    }

    PlainText {
        visible: section.model.totalCount === 0
        Layout.leftMargin: 2
        Layout.rightMargin: 2
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        text: qsTrId("recent.empty")
        font: Theme.font(11)
        color: Theme.tertiary
    }

    ListView {
        id: rows

        objectName: "recentRows"
        visible: section.model.rowCount > 0
        Layout.fillWidth: true
        Layout.preferredHeight: section.model.scrolls ? 158 : rows.contentHeight
        interactive: section.model.scrolls
        clip: section.model.scrolls
        boundsBehavior: Flickable.StopAtBounds
        spacing: 2
        model: section.model

        delegate: RecentRecordingRow {
            width: ListView.view.width
            list: ListView.view.model as RecentRecordingsModel
        }
    }
}
