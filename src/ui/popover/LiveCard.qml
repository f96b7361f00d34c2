import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The card of a running recording: a pulsing dot and the clock, the title,
// both levels, the note field with the bookmark button, the last three notes,
// and pause/resume and stop.
Rectangle {
    id: card

    required property PopoverModel popover
    readonly property LiveCardModel model: card.popover.recorder.liveCard
    // The card's text field, for the keyboard focus when the popover opens.
    readonly property Item noteField: note

    implicitHeight: rows.implicitHeight + 28
    radius: 13
    color: Theme.fill(0.028)
    border.width: 0.8
    border.color: Theme.alpha(Theme.recordCrimson, 0.28)

    ColumnLayout {
        id: rows

        x: 14
        y: 14
        width: card.width - 28
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                id: dot

                objectName: "statusDot"
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: card.model.isPaused ? Theme.orange : Theme.recordCrimson

                // Pulses between full and 0.45 opacity, 0.9 s each way, while
                // recording; steady while paused.
                SequentialAnimation on opacity {
                    running: !card.model.isPaused && dot.visible
                    loops: Animation.Infinite
                    alwaysRunToEnd: false
                    onRunningChanged: if (!running) dot.opacity = 1

                    NumberAnimation {
                        to: 0.45
                        duration: 900
                        easing.type: Easing.InOutQuad
                    }
                    NumberAnimation {
                        to: 1
                        duration: 900
                        easing.type: Easing.InOutQuad
                    }
                }
            }

            PlainText {
                objectName: "elapsedTime"
                text: card.model.elapsedText
                font: Theme.monospaceFont(22, Font.Medium)
            }

            Item {
                Layout.fillWidth: true
            }

            PopoverButton {
                id: showPanel

                objectName: "showPanelButton"
                implicitWidth: 26
                implicitHeight: 26
                focusRadius: 13
                accessibleName: qsTrId("recorder.showHUD")
                onActivated: card.model.showNotesPanel()

                HoverTip {
                    visible: showPanel.hovered
                    delay: 800
                    text: qsTrId("recorder.showHUD")
                }

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Theme.fill(0.05)
                }
                Symbol {
                    anchors.centerIn: parent
                    name: "pip.enter"
                    size: 11.5
                    color: Theme.secondary
                }
            }
        }

        PlainText {
            objectName: "recordingTitle"
            Layout.fillWidth: true
            text: card.model.title
            font: Theme.font(12, Font.Medium)
            color: Theme.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 7

            LevelMeter {
                objectName: "systemMeter"
                Layout.fillWidth: true
                model: card.model
                label: qsTrId("meter.system")
                active: card.model.systemMeterActive
                level: card.model.systemLevel
            }
            LevelMeter {
                objectName: "microphoneMeter"
                Layout.fillWidth: true
                model: card.model
                label: qsTrId("meter.mic")
                active: card.model.microphoneMeterActive
                level: card.model.microphoneLevel
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 7

            PopoverButton {
                id: bookmark

                objectName: "bookmarkButton"
                implicitWidth: bookmarkFace.implicitWidth + 16
                implicitHeight: bookmarkFace.implicitHeight + 11
                focusRadius: 7
                accessibleName: qsTrId("notes.bookmark")
                onActivated: card.model.addBookmark()

                Rectangle {
                    anchors.fill: parent
                    radius: 7
                    color: Theme.fill(0.06)
                }
                Row {
                    id: bookmarkFace

                    anchors.centerIn: parent
                    spacing: 4

                    Symbol {
                        anchors.verticalCenter: bookmarkFace.verticalCenter
                        name: "bookmark"
                        size: 10.5
                    }
                    PlainText {
                        anchors.verticalCenter: bookmarkFace.verticalCenter
                        text: qsTrId("notes.bookmark")
                        font: Theme.font(11, Font.Medium)
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: note.implicitHeight + 11
                radius: 7
                color: Theme.fill(0.03)
                border.width: 0.5
                border.color: Theme.fill(0.08)

                TextInput {
                    id: note

                    objectName: "noteField"
                    x: 8
                    width: parent.width - 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.model.noteInput
                    font: Theme.font(11.5)
                    color: Theme.primary
                    selectionColor: Theme.alpha(Theme.accentBlue, 0.35)
                    selectedTextColor: Theme.primary
                    clip: true
                    activeFocusOnTab: true
                    selectByMouse: true
                    onTextEdited: card.model.noteInput = note.text
                    onAccepted: card.model.submitNote()

                    PlainText {
                        anchors.fill: parent
                        visible: note.text.length === 0 && note.preeditText.length === 0
                        text: qsTrId("notes.placeholder")
                        font: note.font
                        color: Theme.tertiary
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }

                    HoverHandler {
                        cursorShape: Qt.IBeamCursor
                    }
                }
            }
        }

        Column {
            objectName: "lastNotes"
            visible: card.model.lastNotes.length > 0
            Layout.fillWidth: true
            spacing: 4

            Repeater {
                model: card.model.lastNotes

                delegate: LiveNoteRow {
                    required property var modelData

                    width: parent.width
                    time: modelData.time
                    text: modelData.text
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            PopoverButton {
                id: pause

                objectName: "pauseButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 35
                focusRadius: 9
                accessibleName: pauseTitle.text
                onActivated: card.model.togglePause()

                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    color: Theme.fill(0.06)
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 5

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: card.model.isPaused ? "play.fill" : "pause.fill"
                        size: 10
                    }
                    PlainText {
                        id: pauseTitle

                        anchors.verticalCenter: parent.verticalCenter
                        text: card.model.isPaused ? qsTrId("recorder.resume") : qsTrId("recorder.pause")
                        font: Theme.font(12, Font.Medium)
                    }
                }
            }

            PopoverButton {
                id: stop

                objectName: "stopButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 35
                focusRadius: 9
                popover: card.popover
                hoverID: "stop-record"
                accessibleName: qsTrId("recorder.stopAndSync")
                onActivated: card.model.stop()

                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    color: Theme.alpha(Theme.contrastFill, stop.tracked ? 0.86 : 1)
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 6

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 2
                        color: Theme.recordCrimson
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTrId("recorder.stopAndSync")
                        font: Theme.font(12, Font.Medium)
                        color: Theme.contrastText
                    }
                }
            }
        }
    }
}
