import QtQuick
import QtQuick.Window
import Corvandle.Views

// A thin line across the item's width: the designs' 0.5-pt hairline (or
// `thickness`), primary at 0.07 unless coloured otherwise. It is a whole
// number of device pixels thick, at least one, so it shows at any position:
// unsmoothed, such a line covers exactly that many rows of pixels wherever it
// lies, where a thinner one vanishes at some positions between pixels on a GPU.
Rectangle {
    id: line

    property real thickness: 0.5

    implicitHeight: Theme.lineThickness(line.thickness, line.Screen.devicePixelRatio)
    color: Theme.fill(0.07)
    antialiasing: false
}
