import QtQuick
import Corvandle.Views

// The team folder picker: the chosen option's name with small up-down
// chevrons on the face of the destination button beside it; a click opens the
// options with a check mark at the chosen one, which is in view.
PopoverButton {
    id: picker

    required property var options
    required property int currentIndex

    signal chosen(int index)

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight
    focusRadius: 7
    accessibleName: picker.currentIndex >= 0 ? picker.options[picker.currentIndex] : ""
    onActivated: menu.popup(picker, 0, picker.height + 4)

    MenuButtonFace {
        id: face

        text: picker.accessibleName
        font: Theme.font(11)
    }

    PopoverMenu {
        id: menu

        objectName: "folderMenu"
        entries: picker.options.map((title, index) => ({ title: title, checked: index === picker.currentIndex }))
        onChosen: index => picker.chosen(index)
    }
}
