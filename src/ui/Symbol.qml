import QtQuick
import Corvandle.Views

// A symbol image by name ("pause.fill"), sized like text of `size` points.
// `secondaryColor` paints the mark inside the two-layer symbols (transparent:
// a cut-out).
Image {
    id: symbol

    required property string name
    property real size: 13
    property color color: Theme.primary
    property color secondaryColor: "transparent"
    readonly property int side: Math.round(symbol.size * 1.3)

    width: symbol.side
    height: symbol.side
    sourceSize.width: symbol.side
    sourceSize.height: symbol.side
    fillMode: Image.PreserveAspectFit
    source: Symbols.source(symbol.name, symbol.color, symbol.secondaryColor)
}
