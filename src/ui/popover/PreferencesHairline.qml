import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The line between two rows of a preferences card.
Hairline {
    Layout.fillWidth: true
}
