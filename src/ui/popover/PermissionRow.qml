import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Corvandle.Views

// A permission: its label, then a check mark when granted, else a link-like
// button that opens the desktop's settings page for it.
RowLayout {
    id: row

    required property string label
    required property bool granted

    signal openSettings()

    Layout.fillWidth: true
    Layout.leftMargin: 11
    Layout.rightMargin: 11
    Layout.topMargin: 8
    Layout.bottomMargin: 8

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
    T.AbstractButton {
        id: button

        objectName: "openSettings"
        visible: !row.granted
        hoverEnabled: true
        implicitWidth: button.implicitContentWidth
        implicitHeight: button.implicitContentHeight
        onClicked: row.openSettings()

        contentItem: PlainText {
            text: qsTrId("perm.openSettings")
            font: Theme.font(11, Font.Medium)
            color: Theme.accentBlue
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
