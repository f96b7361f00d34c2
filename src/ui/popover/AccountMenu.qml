import QtQuick
import Corvandle.Views

// The account menu: the address, the signed-in actions, the setup guide and quit.
PopoverMenu {
    id: menu

    required property PopoverModel popover

    entries: menu.popover.menuEntries
    onChosen: index => menu.popover.triggerMenuAction(menu.popover.menuEntries[index].action)
}
