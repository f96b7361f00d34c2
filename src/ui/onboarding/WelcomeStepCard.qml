import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// One step of the page: its content in a column, padded 14, on the panel
// colour with a hairline border.
Rectangle {
    id: card

    default property alias content: column.data
    property alias spacing: column.spacing

    implicitHeight: column.implicitHeight + 28
    radius: 8
    color: WelcomePalette.panel
    border.width: 1
    border.color: WelcomePalette.hairline

    ColumnLayout {
        id: column

        anchors.left: card.left
        anchors.right: card.right
        anchors.top: card.top
        anchors.margins: 14
    }
}
