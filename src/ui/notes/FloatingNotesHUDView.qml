import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The floating live-notes panel: status dot, elapsed time, the two level
// meters, the title, pause or resume and stop; below a hairline the bookmark
// pill with the number of notes and the one-line note field. Every control
// calls the model; the panel can be dragged by its background.
Rectangle {
    id: panel

    required property FloatingNotesHUDModel model

    width: 332
    height: content.implicitHeight + 22
    radius: 16
    color: Theme.windowBackground
    border.width: 0.75
    border.color: Theme.fill(0.11)

    // Dragging the background moves the window: through the window manager
    // where it offers that, else by hand.
    MouseArea {
        id: dragArea

        property point pressedAt
        property point windowAt
        property bool byHand: false

        anchors.fill: parent
        onPressed: mouse => {
            const window = panel.Window.window;
            dragArea.byHand = window !== null && !window.startSystemMove();
            if (dragArea.byHand) {
                dragArea.pressedAt = dragArea.mapToGlobal(mouse.x, mouse.y);
                dragArea.windowAt = Qt.point(window.x, window.y);
            }
        }
        onPositionChanged: mouse => {
            if (!dragArea.byHand)
                return;
            const now = dragArea.mapToGlobal(mouse.x, mouse.y);
            panel.Window.window.x = dragArea.windowAt.x + now.x - dragArea.pressedAt.x;
            panel.Window.window.y = dragArea.windowAt.y + now.y - dragArea.pressedAt.y;
        }
    }

    ColumnLayout {
        id: content

        x: 13
        y: 11
        width: panel.width - 26
        spacing: 10

        RowLayout {
            id: header

            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                objectName: "statusDot"
                implicitWidth: 7.5
                implicitHeight: 7.5
                radius: 3.75
                color: panel.model.paused ? Theme.orange : Theme.recordCrimson
            }

            PlainText {
                objectName: "elapsed"
                text: panel.model.elapsedText
                font: Theme.monospaceFont(13.5, Font.Medium)
            }

            Row {
                spacing: 3
                leftPadding: 4
                rightPadding: 4

                HudLevelMeter {
                    objectName: "systemMeter"
                    active: panel.model.systemMeterActive
                    fillHeight: panel.model.systemMeterHeight
                }
                HudLevelMeter {
                    objectName: "micMeter"
                    active: panel.model.micMeterActive
                    fillHeight: panel.model.micMeterHeight
                }
            }

            PlainText {
                objectName: "title"
                // Its own width, shrunk and cut only when the row is too short.
                // Whole pixels: the layout rounds widths down, and a fraction
                // of a pixel less would cut a title that fits.
                Layout.fillWidth: true
                Layout.preferredWidth: Math.ceil(implicitWidth)
                Layout.maximumWidth: Math.ceil(implicitWidth)
                text: panel.model.title
                font: Theme.font(11.5)
                color: Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 4
            }

            HudCircleButton {
                objectName: "pauseButton"
                side: 24
                symbol: panel.model.pauseSymbol
                symbolSize: 9.5
                toolTip: panel.model.pauseToolTip
                pointer: true
                onClicked: panel.model.togglePause()
            }

            PopoverButton {
                id: stopPill

                objectName: "stopPill"
                implicitWidth: stopFace.implicitWidth + 18
                implicitHeight: stopFace.implicitHeight + 10
                focusRadius: height / 2
                accessibleName: qsTrId("recorder.stopAndSync")
                onActivated: panel.model.stop()

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Theme.contrastFill
                }

                Row {
                    id: stopFace

                    anchors.centerIn: parent
                    spacing: 4

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6.5
                        height: 6.5
                        radius: 1.5
                        color: Theme.recordCrimson
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTrId("hud.stop")
                        font: Theme.font(11, Font.Medium)
                        color: Theme.contrastText
                    }
                }

                HoverTip {
                    visible: stopPill.hovered
                    delay: 600
                    text: qsTrId("recorder.stopAndSync")
                }
            }
        }

        Hairline {
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 7

            PopoverButton {
                id: bookmarkPill

                objectName: "bookmarkPill"
                implicitWidth: bookmarkFace.implicitWidth + 16
                implicitHeight: bookmarkFace.implicitHeight + 10
                focusRadius: height / 2
                accessibleName: qsTrId("hud.bookmarkHelp")
                onActivated: panel.model.addBookmark()

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Theme.fill(0.065)
                }

                Row {
                    id: bookmarkFace

                    anchors.centerIn: parent
                    spacing: 4

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "bookmark"
                        size: 10
                        color: Theme.primary
                    }
                    PlainText {
                        objectName: "bookmarkText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: panel.model.bookmarkText
                        font: Theme.monospaceFont(11, Font.Medium)
                    }
                }

                HoverTip {
                    visible: bookmarkPill.hovered
                    delay: 600
                    text: qsTrId("hud.bookmarkHelp")
                }
            }

            TextInput {
                id: noteField

                objectName: "noteField"
                Layout.fillWidth: true
                text: panel.model.noteDraft
                font: Theme.font(11.5)
                color: Theme.primary
                selectionColor: Theme.accentBlue
                clip: true
                activeFocusOnTab: true
                onTextEdited: panel.model.noteDraft = noteField.text
                Keys.onReturnPressed: panel.model.submitNote()
                Keys.onEnterPressed: panel.model.submitNote()

                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: noteField.text.length === 0
                    text: qsTrId("notes.placeholder")
                    font: noteField.font
                    color: Theme.tertiary
                }
            }

            HudCircleButton {
                objectName: "returnButton"
                visible: panel.model.returnButtonShown
                side: 20
                symbol: "return"
                symbolSize: 10
                onClicked: panel.model.submitNote()
            }
        }
    }
}
