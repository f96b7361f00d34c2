import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// One field row of the sign-in panel: a symbol and a borderless text field on
// a faint rounded fill. `text` follows the model; every edit goes back through
// `edited`, Return through `accepted`.
Rectangle {
    id: row

    required property string symbol
    required property string placeholder
    property string text: ""
    property bool masked: false
    readonly property alias input: field

    signal edited(string text)
    signal accepted()

    implicitHeight: content.implicitHeight + 17
    radius: 9
    color: Theme.fill(0.03)
    border.width: 0.75
    border.color: Theme.fill(0.09)

    RowLayout {
        id: content

        anchors.fill: row
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8.5
        anchors.bottomMargin: 8.5
        spacing: 8

        Item {
            implicitWidth: 14
            implicitHeight: icon.height

            Symbol {
                id: icon

                anchors.centerIn: parent
                name: row.symbol
                size: 11.5
                color: Theme.tertiary
            }
        }

        TextInput {
            id: field

            Layout.fillWidth: true
            text: row.text
            font: Theme.font(12.5)
            color: Theme.primary
            selectionColor: Theme.alpha(Theme.accentBlue, 0.35)
            selectedTextColor: Theme.primary
            echoMode: row.masked ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            clip: true
            activeFocusOnTab: true
            selectByMouse: true
            onTextEdited: row.edited(field.text)
            onAccepted: row.accepted()

            PlainText {
                anchors.fill: parent
                visible: field.text.length === 0 && field.preeditText.length === 0
                text: row.placeholder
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
}
