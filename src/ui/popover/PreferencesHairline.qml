import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The line between two rows of a preferences card.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 0.5
    color: Theme.fill(0.07)
}
