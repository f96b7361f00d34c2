import QtQuick
import Corvandle.Views

// A single-line field of the email form on the page colour with a hairline
// border. `text` follows the model; every edit goes back through `edited`,
// Return through `accepted`.
Rectangle {
    id: box

    required property string placeholder
    property string text: ""
    property bool masked: false
    readonly property alias input: field

    signal edited(string text)
    signal accepted()

    implicitHeight: field.implicitHeight + 16
    radius: 6
    color: WelcomePalette.pageBackground
    border.width: 1
    border.color: WelcomePalette.hairline

    FocusRing {
        shown: field.activeFocus
        cornerRadius: box.radius
    }

    TextInput {
        id: field

        anchors.fill: box
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        verticalAlignment: TextInput.AlignVCenter
        text: box.text
        font: Theme.font(12.5)
        color: Theme.primary
        selectionColor: Theme.alpha(WelcomePalette.accentBlue, 0.35)
        selectedTextColor: Theme.primary
        echoMode: box.masked ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        clip: true
        activeFocusOnTab: true
        selectByMouse: true
        onTextEdited: box.edited(field.text)
        onAccepted: box.accepted()

        PlainText {
            anchors.fill: parent
            visible: field.text.length === 0 && field.preeditText.length === 0
            text: box.placeholder
            font: field.font
            color: Theme.tertiary
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        HoverHandler {
            cursorShape: Qt.IBeamCursor
        }
    }
}
