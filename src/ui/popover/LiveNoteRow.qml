import QtQuick
import Corvandle.Views

// One note: its time on the recording clock and its text on one line.
Row {
    id: row

    required property string time
    required property string text
    property real textSize: 11

    spacing: 7

    PlainText {
        id: clock

        anchors.verticalCenter: row.verticalCenter
        text: row.time
        font: Theme.monospaceFont(10)
        color: Theme.tertiary
    }
    PlainText {
        anchors.verticalCenter: row.verticalCenter
        width: Math.max(0, row.width - clock.width - row.spacing)
        text: row.text
        font: Theme.font(row.textSize)
        color: Theme.secondary
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
