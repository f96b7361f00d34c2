import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The idle card of the recorder panel: destination (and folder), the two
// track chips, the optional title and Start.
Rectangle {
    id: card

    required property PopoverModel popover
    readonly property RecordCardModel model: card.popover.recorder.recordCard
    // The card's text field, for the keyboard focus when the popover opens.
    readonly property Item titleField: title

    implicitHeight: rows.implicitHeight + 28
    radius: 13
    color: Theme.fill(0.028)
    border.width: 0.6
    border.color: Theme.fill(0.075)

    ColumnLayout {
        id: rows

        x: 14
        y: 14
        width: card.width - 28
        spacing: 11

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            PopoverButton {
                id: destination

                objectName: "destinationButton"
                Layout.maximumWidth: destinationFace.implicitWidth
                Layout.fillWidth: true
                implicitWidth: destinationFace.implicitWidth
                implicitHeight: destinationFace.implicitHeight
                focusRadius: 7
                accessibleName: card.model.destinationName
                onActivated: destinationMenu.popup(destination, 0, destination.height + 4)

                MenuButtonFace {
                    id: destinationFace

                    symbol: card.model.destinationIsTeam ? "person.2.fill" : "icloud.fill"
                    text: card.model.destinationName
                    labelName: "destinationName"
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 4
            }

            TrackChip {
                objectName: "systemAudioChip"
                Layout.minimumWidth: implicitWidth
                symbol: "speaker.wave.2"
                title: qsTrId("source.system")
                on: card.model.captureSystemAudio
                onActivated: card.model.toggleSystemAudio()
            }
            TrackChip {
                objectName: "microphoneChip"
                Layout.minimumWidth: implicitWidth
                symbol: "mic"
                title: qsTrId("source.mic")
                on: card.model.captureMicrophone
                onActivated: card.model.toggleMicrophone()
            }
        }

        RowLayout {
            objectName: "folderRow"
            visible: card.model.showsFolderRow
            Layout.fillWidth: true
            spacing: 6

            Symbol {
                name: "folder"
                size: 10.5
                color: Theme.tertiary
            }
            FolderPicker {
                objectName: "folderPicker"
                Layout.maximumWidth: rows.width - 40
                options: card.model.folderOptions
                currentIndex: card.model.folderIndex
                onChosen: index => card.model.chooseFolder(index)
            }
            Item {
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 2
            spacing: 6

            TextInput {
                id: title

                objectName: "titleField"
                Layout.fillWidth: true
                text: card.model.customTitle
                font: Theme.font(13)
                color: Theme.primary
                selectionColor: Theme.alpha(Theme.accentBlue, 0.35)
                selectedTextColor: Theme.primary
                clip: true
                activeFocusOnTab: true
                selectByMouse: true
                onTextEdited: card.model.customTitle = title.text

                PlainText {
                    anchors.fill: parent
                    visible: title.text.length === 0 && title.preeditText.length === 0
                    text: qsTrId("recorder.titlePlaceholder")
                    font: title.font
                    color: Theme.tertiary
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }

                HoverHandler {
                    cursorShape: Qt.IBeamCursor
                }
            }
            Hairline {
                Layout.fillWidth: true
            }
        }

        PopoverButton {
            id: start

            objectName: "startButton"
            Layout.fillWidth: true
            implicitHeight: 38
            popover: card.popover
            hoverID: "start-record"
            focusRadius: 10
            actionEnabled: card.model.startEnabled
            accessibleName: qsTrId("recorder.start")
            onActivated: card.model.start()

            readonly property color titleColor: start.actionEnabled ? Theme.contrastText : Theme.secondary

            Rectangle {
                objectName: "startFace"
                anchors.fill: parent
                radius: 10
                color: start.actionEnabled ? Theme.alpha(Theme.contrastFill, start.tracked ? 0.86 : 1)
                                           : Theme.fill(0.06)

                Behavior on color {
                    ColorAnimation {
                        duration: 140
                        easing.type: Easing.OutQuad
                    }
                }
            }

            Row {
                anchors.centerIn: parent
                spacing: 8

                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8

                    // The glow: the dot's colour fading out 4 pt around it.
                    Repeater {
                        model: start.actionEnabled ? 4 : 0

                        delegate: Rectangle {
                            required property int index

                            anchors.centerIn: parent
                            width: 8 + (index + 1) * 2
                            height: width
                            radius: width / 2
                            color: Theme.alpha(Theme.recordCrimson, 0.55 * 0.22 * (1 - index / 4))
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 4
                        color: start.actionEnabled ? Theme.recordCrimson : Theme.alpha(Theme.secondary, 0.4)
                    }
                }
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("recorder.start")
                    font: Theme.font(13, Font.Medium)
                    color: start.titleColor
                }
                PlainText {
                    objectName: "hotkeyHint"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.model.showsHotkeyHint
                    text: qsTrId("recorder.hotkeyHint")
                    font: Theme.monospaceFont(10)
                    color: Theme.alpha(start.titleColor, 0.55)
                }
            }
        }
    }

    DestinationMenu {
        id: destinationMenu

        objectName: "destinationMenu"
        model: card.model
        currentIndex: card.model.destinationIndex
    }
}
