import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// A permission: its label, then a check mark when granted, else a link-like
// button that opens the desktop's settings page for it. Under it, while not
// granted, what to open instead when that button found no settings.
ColumnLayout {
    id: row

    required property string label
    required property bool granted
    property string help: ""

    signal openSettings()

    Layout.fillWidth: true
    Layout.leftMargin: 11
    Layout.rightMargin: 11
    Layout.topMargin: 8
    Layout.bottomMargin: 8
    spacing: 4

    RowLayout {
        Layout.fillWidth: true

        PlainText {
            Layout.fillWidth: true
            text: row.label
            font: Theme.font(12)
            elide: Text.ElideRight
        }
        Symbol {
            objectName: "granted"
            visible: row.granted
            name: "checkmark"
            size: 10.5
            color: Theme.secondary
        }
        PopoverButton {
            id: button

            objectName: "openSettings"
            visible: !row.granted
            implicitWidth: label.implicitWidth
            implicitHeight: label.implicitHeight
            focusRadius: 3
            accessibleName: label.text
            onActivated: row.openSettings()

            PlainText {
                id: label

                text: qsTrId("perm.openSettings")
                font: Theme.font(11, Font.Medium)
                color: Theme.accentBlue
            }
        }
    }
    PlainText {
        objectName: "settingsHelp"
        Layout.fillWidth: true
        visible: !row.granted && row.help !== ""
        text: row.help
        font: Theme.font(11)
        color: Theme.secondary
        wrapMode: Text.Wrap
    }
}
