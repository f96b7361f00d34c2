import QtQuick
import Corvandle.Views

// A button of the popover that draws its own face (its children). The pointer
// is a pointing hand over it (unless `pointingHand` is false) and an arrow
// again once it left or the button went away. With a `hoverID` the button is hover-tracked: the popover's
// `hoveredButtonID` holds the id while the pointer is over it, and `tracked`
// tells the face to take its hover colours. The tracking also runs while the
// button is disabled (`actionEnabled` false), which only stops its action.
//
// Tab and Shift+Tab reach it, a focus ring around its face (corners of
// `focusRadius`) shows it has the keyboard focus, and Space, Return or Enter
// press it. A click leaves the keyboard focus where it was.
Item {
    id: button

    property PopoverModel popover: null
    property string hoverID: ""
    property bool actionEnabled: true
    property string accessibleName: ""
    property real focusRadius: 6
    property bool pointingHand: true
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: tap.pressed
    readonly property bool tracked: button.popover !== null && button.hoverID !== ""
                                    && button.popover.hoveredButtonID === button.hoverID

    signal activated()

    function leave() {
        if (button.popover !== null && button.hoverID !== "")
            button.popover.clearHoveredButton(button.hoverID)
    }

    opacity: tap.pressed ? 0.75 : 1
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: button.accessibleName
    Accessible.onPressAction: if (button.actionEnabled) button.activated()

    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat && button.actionEnabled)
            button.activated()
    }

    onVisibleChanged: if (!button.visible) button.leave()
    Component.onDestruction: button.leave()

    FocusRing {
        shown: button.activeFocus
        cornerRadius: button.focusRadius
    }

    HoverHandler {
        id: hover

        cursorShape: button.pointingHand ? Qt.PointingHandCursor : Qt.ArrowCursor
        onHoveredChanged: {
            if (hover.hovered && button.popover !== null && button.hoverID !== "")
                button.popover.trackHoveredButton(button.hoverID)
            else if (!hover.hovered)
                button.leave()
        }
    }

    TapHandler {
        id: tap

        enabled: button.actionEnabled
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: button.activated()
    }
}
