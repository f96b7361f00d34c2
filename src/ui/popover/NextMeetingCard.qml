import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The next-meeting card: "connect your calendar", or the next meeting with its
// time line and Record. Takes no space when there is nothing to show.
Rectangle {
    id: card

    required property NextMeetingCardModel model
    readonly property bool connecting: card.model.kind === NextMeetingCardModel.Connect
    readonly property bool meeting: card.model.kind === NextMeetingCardModel.Meeting

    visible: card.connecting || card.meeting
    implicitHeight: (card.connecting ? connectRow.implicitHeight : meetingRow.implicitHeight) + 18
    radius: 10
    color: Theme.fill(0.022)
    border.width: 0.5
    border.color: Theme.fill(0.06)

    RowLayout {
        id: connectRow

        visible: card.connecting
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 9
        anchors.bottomMargin: 9
        spacing: 8

        Symbol {
            name: "calendar"
            size: 12
            color: Theme.secondary
        }
        PlainText {
            Layout.fillWidth: true
            text: qsTrId("calendar.connectHint")
            font: Theme.font(11.5)
            color: Theme.secondary
            wrapMode: Text.Wrap
        }
        CapsuleButton {
            objectName: "connectCalendar"
            text: qsTrId("calendar.connect")
            fillColor: Theme.fill(0.055)
            onActivated: card.model.connectCalendar()
        }
    }

    RowLayout {
        id: meetingRow

        visible: card.meeting
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 9
        anchors.bottomMargin: 9
        spacing: 9

        Rectangle {
            objectName: "meetingDot"
            implicitWidth: 6
            implicitHeight: 6
            radius: width / 2
            color: card.model.happeningNow ? Theme.green : Theme.accentBlue
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1.5

            PlainText {
                Layout.fillWidth: true
                text: card.model.title
                font: Theme.font(12, Font.Medium)
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            PlainText {
                Layout.fillWidth: true
                text: card.model.timeLine
                font: Theme.font(10.5)
                color: Theme.secondary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        CapsuleButton {
            objectName: "recordMeeting"
            text: qsTrId("calendar.record")
            fillColor: Theme.fill(0.07)
            horizontalPadding: 10
            verticalPadding: 4.5
            onActivated: card.model.record()
        }
    }
}
