import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Corvandle.Views

// One recording of the recent list: title and subtitle, then its delivery
// badge or (hovered, expanded, failed, or left unfinished by an earlier run)
// its action buttons; the expanded details with the copy button; the failure
// text. A click on the top line expands or collapses a row with details.
Rectangle {
    id: row

    required property RecentRecordingsModel list
    required property string recordingID
    required property string title
    required property string durationText
    required property string destinationText
    required property string folderText
    required property string notesText
    required property int badge
    required property bool showsActions
    required property bool showsOpenWebPage
    required property bool showsResync
    required property string errorText
    required property bool hasDetails
    required property bool hovered
    required property bool expanded
    required property string transcript
    required property var notes
    required property bool copied

    // The keyboard focus is on the row or one of its buttons: the row then
    // shows its buttons as under the pointer, so that Tab reaches them.
    readonly property bool keyboardInside: {
        for (let item = row.Window.activeFocusItem; item; item = item.parent) {
            if (item === row)
                return true
        }
        return false
    }

    implicitHeight: column.implicitHeight + 14
    radius: 8
    color: row.hovered || row.expanded ? Theme.fill(0.045) : "transparent"

    onKeyboardInsideChanged: {
        if (row.keyboardInside) {
            row.list.hoverEntered(row.recordingID)
            entered.restart()
        } else if (row.hovered && !rowHover.hovered) {
            row.list.hoverLeft()
        }
    }

    // Shift+Tab from below comes into the row at its top line, before its
    // buttons show: it goes on to the last of them, where Tab leaves the row.
    Timer {
        id: entered

        interval: 0
        onTriggered: {
            if (topLineItem.activeFocus && topLineItem.focusReason === Qt.BacktabFocusReason && reveal.visible)
                reveal.forceActiveFocus(Qt.BacktabFocusReason)
        }
    }

    HoverHandler {
        id: rowHover

        onHoveredChanged: {
            if (rowHover.hovered)
                row.list.hoverEntered(row.recordingID)
            else if (!row.keyboardInside)
                row.list.hoverLeft()
        }
    }

    ColumnLayout {
        id: column

        x: 8
        y: 7
        width: row.width - 16
        spacing: 6

        // Tab stops here first, then at the buttons that show; Space or Return
        // expands or collapses the row as a click does.
        T.Control {
            id: topLineItem

            objectName: "topLine"
            Layout.fillWidth: true
            implicitHeight: topLine.implicitHeight
            focusPolicy: Qt.TabFocus
            // The row's own hover handler follows the pointer.
            hoverEnabled: false
            Accessible.role: Accessible.Button
            Accessible.name: row.title

            Keys.onPressed: event => {
                if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                    return
                event.accepted = true
                if (!event.isAutoRepeat)
                    row.list.toggleExpansion(row.recordingID)
            }

            MouseArea {
                anchors.fill: parent
                onClicked: row.list.toggleExpansion(row.recordingID)
            }
            // Inside the row's padding, which the list does not cut off.
            FocusRing {
                shown: topLineItem.activeFocus
                cornerRadius: 4
                outset: 4
            }

            RowLayout {
                id: topLine

                anchors.fill: parent
                spacing: 8

                // The room the badge or the buttons leave, never more: its
                // lines are cut at their ends rather than push the buttons out.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredWidth: 0
                    spacing: 2

                    PlainText {
                        Layout.fillWidth: true
                        text: row.title
                        font: Theme.font(12, Font.Medium)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        objectName: "subtitle"
                        Layout.fillWidth: true
                        spacing: 5

                        PlainText {
                            text: row.durationText
                            font: Theme.monospaceFont(10.5)
                            color: Theme.tertiary
                        }
                        PlainText {
                            text: "·"
                            color: Theme.tertiary
                        }
                        // Names shrink (elided) only when the line is too short for
                        // them, the folder first: a short destination stays whole. The
                        // other pieces keep their width. Whole pixels: the layout
                        // rounds widths down, and a fraction of a pixel less would cut
                        // a name that fits.
                        PlainText {
                            id: destination

                            Layout.fillWidth: true
                            Layout.minimumWidth: Math.min(Math.ceil(destination.implicitWidth), 64)
                            Layout.preferredWidth: Math.ceil(destination.implicitWidth)
                            Layout.maximumWidth: Math.ceil(destination.implicitWidth)
                            text: row.destinationText
                            font: Theme.font(10.5)
                            color: Theme.tertiary
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                        PlainText {
                            id: folder

                            visible: row.folderText !== ""
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            Layout.preferredWidth: Math.ceil(folder.implicitWidth)
                            Layout.maximumWidth: Math.ceil(folder.implicitWidth)
                            text: row.folderText
                            font: Theme.font(10.5)
                            color: Theme.tertiary
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                        PlainText {
                            visible: row.notesText !== ""
                            text: row.notesText
                            font: Theme.font(10.5)
                            color: Theme.tertiary
                        }
                        Item {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 0
                        }
                    }
                }
                RowLayout {
                    objectName: "actions"
                    visible: row.showsActions
                    spacing: 4

                    RowIconButton {
                        objectName: "openWebPage"
                        visible: row.showsOpenWebPage
                        symbol: "arrow.up.right"
                        tip: qsTrId("recent.openWeb")
                        onActivated: row.list.openTeamWebPage(row.recordingID)
                    }
                    RowIconButton {
                        objectName: "resync"
                        visible: row.showsResync
                        symbol: "arrow.clockwise"
                        tip: qsTrId("recent.resync")
                        onActivated: row.list.resync(row.recordingID)
                    }
                    RowIconButton {
                        id: reveal

                        objectName: "reveal"
                        symbol: "folder"
                        tip: qsTrId("recent.revealFinder")
                        onActivated: row.list.revealInFinder(row.recordingID)
                    }
                }

                PlainText {
                    objectName: "pendingBadge"
                    visible: row.badge === RecentRecordingsModel.Pending
                    text: qsTrId("sync.pending")
                    font: Theme.font(10.5)
                    color: Theme.tertiary
                }
                RowLayout {
                    objectName: "progressBadge"
                    visible: row.badge === RecentRecordingsModel.Transcribing
                             || row.badge === RecentRecordingsModel.Syncing
                    spacing: 4

                    Spinner {
                        implicitWidth: 10
                        implicitHeight: 10
                    }
                    PlainText {
                        text: row.badge === RecentRecordingsModel.Transcribing ? qsTrId("sync.transcribing")
                                                                             : qsTrId("sync.syncing")
                        font: Theme.font(10.5)
                        color: Theme.secondary
                    }
                }
                Symbol {
                    id: syncedBadge

                    objectName: "syncedBadge"
                    visible: row.badge === RecentRecordingsModel.Synced
                    name: "checkmark"
                    size: 10
                    color: Theme.secondary

                    HoverHandler {
                        id: syncedHover
                    }
                    HoverTip {
                        visible: syncedHover.hovered
                        delay: 600
                        text: qsTrId("sync.synced")
                    }
                }
            }
        }

        Item {
            id: detailsFrame

            readonly property bool open: row.hasDetails && row.expanded
            // 0 closed, 1 open: only opening and closing animate, not the
            // details' own height as it is laid out.
            property real openness: detailsFrame.open ? 1 : 0

            objectName: "details"
            visible: detailsFrame.openness > 0
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.preferredHeight: details.implicitHeight * detailsFrame.openness
            clip: true

            Behavior on openness {
                NumberAnimation {
                    duration: 160
                    easing.type: Easing.InOutQuad
                }
            }

            ColumnLayout {
                id: details

                width: parent.width
                spacing: 6

                PlainText {
                    visible: row.transcript !== ""
                    Layout.fillWidth: true
                    text: row.transcript
                    font: Theme.font(11)
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                }
                Repeater {
                    model: row.notes

                    delegate: LiveNoteRow {
                        required property var modelData

                        Layout.fillWidth: true
                        spacing: 6
                        textSize: 10.5
                        time: modelData.time
                        text: modelData.text
                    }
                }
                RowLayout {
                    Layout.fillWidth: true

                    Item {
                        Layout.fillWidth: true
                    }
                    PopoverButton {
                        id: copyButton

                        objectName: "copyNotes"
                        implicitWidth: copyFace.implicitWidth + 16
                        implicitHeight: copyFace.implicitHeight + 7
                        focusRadius: copyButton.height / 2
                        accessibleName: copyText.text
                        onActivated: row.list.copyNotes(row.recordingID)

                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: Theme.fill(0.06)
                        }
                        RowLayout {
                            id: copyFace

                            anchors.centerIn: parent
                            spacing: 4

                            Symbol {
                                name: row.copied ? "checkmark" : "doc.on.doc"
                                size: 9.5
                                color: Theme.secondary
                            }
                            PlainText {
                                id: copyText

                                text: row.copied ? qsTrId("recent.copied") : qsTrId("recent.copyText")
                                font: Theme.font(10.5, Font.Medium)
                                color: Theme.secondary
                            }
                        }
                    }
                }
            }
        }

        PlainText {
            objectName: "errorText"
            visible: row.errorText !== ""
            Layout.fillWidth: true
            text: row.errorText
            font: Theme.font(10.5)
            color: Theme.recordCrimson
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
