import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// What a signed-in user sees, top to bottom: the recorder's error row, the
// detected-call banner, the record card (or the live card while recording)
// with the next-meeting card, and the recent recordings. Absent sections take
// no space.
Item {
    id: panel

    required property PopoverModel popover
    readonly property RecorderPanelModel recorder: panel.popover.recorder
    // The panel's first text field: the note field while recording, else the
    // title field; for the keyboard focus when the popover opens.
    readonly property Item firstField: liveCard.item ? (liveCard.item as LiveCard).noteField
                                       : recordCard.item ? (recordCard.item as RecordCard).titleField : null

    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: panel.width - 32
        spacing: 13

        MessageRow {
            objectName: "recorderErrorRow"
            visible: panel.recorder.errorMessage !== ""
            Layout.fillWidth: true
            text: panel.recorder.errorMessage
            onClosed: panel.recorder.dismissErrorMessage()
        }

        DetectedCallBanner {
            Layout.fillWidth: true
            model: panel.popover.callBanner
        }

        // The live card while recording, else the record card. (qmllint of Qt
        // 6.4 does not see the file's ids inside an inline component.)
        // qmllint disable unqualified
        Loader {
            id: liveCard

            objectName: "liveCardLoader"
            active: panel.recorder.isRecording
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight

            sourceComponent: LiveCard {
                popover: panel.popover
            }
        }

        Loader {
            id: recordCard

            objectName: "recordCardLoader"
            active: !panel.recorder.isRecording
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight

            sourceComponent: RecordCard {
                popover: panel.popover
            }
        }
        // qmllint enable unqualified

        NextMeetingCard {
            Layout.fillWidth: true
            model: panel.popover.nextMeeting
        }

        RecentRecordingsSection {
            Layout.fillWidth: true
            model: panel.popover.recentRecordings
        }
    }
}
