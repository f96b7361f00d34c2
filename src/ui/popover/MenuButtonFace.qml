import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The face of the record card's menu buttons (destination, folder): an
// optional symbol, the chosen entry's name (`labelName` names it for tests)
// and up-down chevrons on a faint rounded fill, padded 8 by 5. It fills its
// button and gives it its implicit size.
Rectangle {
    id: face

    property string symbol: ""
    property string text: ""
    property font font: Theme.font(11.5, Font.Medium)
    property string labelName: ""

    anchors.fill: parent
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 10
    radius: 7
    color: Theme.fill(0.045)

    RowLayout {
        id: row

        x: 8
        width: face.width - 16
        anchors.verticalCenter: face.verticalCenter
        spacing: 5

        Symbol {
            visible: face.symbol !== ""
            name: face.symbol !== "" ? face.symbol : "folder"
            size: 10.5
            color: Theme.secondary
        }
        PlainText {
            objectName: face.labelName
            Layout.fillWidth: true
            text: face.text
            font: face.font
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Symbol {
            name: "chevron.up.chevron.down"
            size: 8.5
            color: Theme.tertiary
        }
    }
}
