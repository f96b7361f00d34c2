import QtQuick
import Corvandle.Views

// Where the next recording goes: the personal library, then each team.
PopoverMenu {
    id: menu

    required property RecordCardModel model

    entries: menu.model.destinationEntries
    onChosen: index => menu.model.chooseDestination(index)
}
