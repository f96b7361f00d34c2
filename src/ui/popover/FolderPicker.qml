import QtQuick
import Corvandle.Views

// The team folder picker: the chosen option's name with small up-down
// chevrons; a click opens the options with a check mark at the chosen one.
PopoverButton {
    id: picker

    required property var options
    required property int currentIndex

    signal chosen(int index)

    implicitWidth: label.implicitWidth + face.spacing + chevrons.width
    implicitHeight: Math.max(face.implicitHeight, 18)
    accessibleName: picker.currentIndex >= 0 ? picker.options[picker.currentIndex] : ""
    onActivated: menu.popup(picker, 0, picker.height + 2)

    Row {
        id: face

        anchors.verticalCenter: picker.verticalCenter
        spacing: 4

        PlainText {
            id: label

            anchors.verticalCenter: face.verticalCenter
            width: Math.min(implicitWidth, picker.width - chevrons.width - face.spacing)
            text: picker.accessibleName
            font: Theme.font(11)
            elide: Text.ElideRight
        }
        Symbol {
            id: chevrons

            anchors.verticalCenter: face.verticalCenter
            name: "chevron.up.chevron.down"
            size: 8
            color: Theme.secondary
        }
    }

    PopoverMenu {
        id: menu

        objectName: "folderMenu"
        entries: picker.options.map((title, index) => ({ title: title, checked: index === picker.currentIndex }))
        onChosen: index => picker.chosen(index)
    }
}
