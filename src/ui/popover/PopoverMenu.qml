import QtQuick
import QtQuick.Controls
import Corvandle.Views

// A menu drawn inside the popover's window: a menu window of its own would
// take the focus from the popover, which then closes. `entries` are maps with
// `title` and optionally `divider`, `inert` (shown, not choosable), `symbol`,
// `checked` and `destructive`; choosing one closes the menu and emits `chosen`
// with its index. Open it with `popup(item, x, y)`.
Popup {
    id: menu

    property var entries: []
    readonly property bool hasSymbols: menu.entries.some(entry => !!entry.symbol || entry.checked !== undefined)

    signal chosen(int index)

    function popup(item, x, y) {
        menu.parent = item
        menu.x = x
        menu.y = y
        menu.open()
    }

    function widestTitle() {
        let widest = 0
        for (const entry of menu.entries)
            widest = Math.max(widest, metrics.advanceWidth(entry.title || ""))
        return widest
    }

    padding: 5
    width: Math.min(300, Math.max(160, menu.widestTitle() + (menu.hasSymbols ? 22 : 0) + 28))
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true

    FontMetrics {
        id: metrics

        font: Theme.font(13)
    }

    background: Rectangle {
        radius: 8
        color: Theme.windowBackground
        border.width: 0.5
        border.color: Theme.fill(0.16)
    }

    Column {
        width: menu.availableWidth

        // (qmllint of Qt 6.4 does not see the file's ids inside a delegate.)
        // qmllint disable unqualified
        Repeater {
            model: menu.entries

            delegate: Item {
                id: entry

                required property var modelData
                required property int index
                readonly property bool isDivider: !!entry.modelData.divider
                readonly property bool choosable: !entry.isDivider && !entry.modelData.inert
                readonly property bool highlighted: entry.choosable && hover.hovered
                readonly property bool menuOpened: menu.opened
                readonly property string symbolName: entry.modelData.checked ? "checkmark" : (entry.modelData.symbol || "")
                readonly property color textColor: entry.highlighted ? "white"
                                                   : !!entry.modelData.inert ? Theme.secondary
                                                   : !!entry.modelData.destructive ? Theme.recordCrimson
                                                   : Theme.primary

                objectName: entry.isDivider ? "menuDivider" : "menuEntry:" + (entry.modelData.title || "")
                width: menu.availableWidth
                height: entry.isDivider ? 9 : 24

                Hairline {
                    visible: entry.isDivider
                    anchors.verticalCenter: entry.verticalCenter
                    x: 8
                    width: entry.width - 16
                    color: Theme.fill(0.14)
                }
                Rectangle {
                    visible: entry.highlighted
                    anchors.fill: entry
                    radius: 5
                    color: Theme.accentBlue
                }

                Row {
                    visible: !entry.isDivider
                    x: 8
                    anchors.verticalCenter: entry.verticalCenter
                    spacing: 6

                    Item {
                        visible: menu.hasSymbols
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16

                        Loader {
                            anchors.centerIn: parent
                            active: entry.symbolName !== ""

                            sourceComponent: Symbol {
                                name: entry.symbolName
                                size: 11
                                color: entry.textColor
                            }
                        }
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        width: entry.width - 18 - (menu.hasSymbols ? 22 : 0)
                        text: entry.modelData.title || ""
                        font: metrics.font
                        elide: Text.ElideRight
                        color: entry.textColor
                    }
                }

                HoverHandler {
                    id: hover

                    enabled: entry.choosable
                }
                TapHandler {
                    enabled: entry.choosable
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    // Closed first: choosing may rebuild the entries, this one included.
                    onTapped: {
                        const index = entry.index
                        menu.close()
                        menu.chosen(index)
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
