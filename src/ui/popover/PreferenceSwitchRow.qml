import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// A switch row: title (and detail below it), then the switch. The switch shows
// `on`, the service's value; a change is handed on through `toggled` and the
// switch then shows what the service reports again, also when the service
// kept its old value.
RowLayout {
    id: row

    required property string title
    property string detail: ""
    required property bool on
    readonly property alias control: control

    signal toggled(bool checked)

    Layout.fillWidth: true
    Layout.leftMargin: 11
    Layout.rightMargin: 11
    Layout.topMargin: 8
    Layout.bottomMargin: 8

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1

        PlainText {
            Layout.fillWidth: true
            text: row.title
            font: Theme.font(12)
            elide: Text.ElideRight
        }
        PlainText {
            visible: row.detail !== ""
            text: row.detail
            font: Theme.monospaceFont(10)
            color: Theme.tertiary
        }
    }
    MiniSwitch {
        id: control

        checked: row.on
        onToggled: {
            row.toggled(control.checked);
            control.checked = Qt.binding(() => row.on);
        }
    }
}
