import QtQuick
import QtQuick.Templates as T
import Corvandle.Views

// A switch at the mini size: a 26 x 15 track, the accent colour when on.
// Tab reaches it (a click leaves the keyboard focus where it was), and Space,
// Return or Enter flip it.
T.Switch {
    id: control

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: control.implicitIndicatorWidth
    implicitHeight: control.implicitIndicatorHeight

    // Space flips it by itself; Return and Enter do as a click does.
    Keys.onReturnPressed: event => control.flipByKey(event)
    Keys.onEnterPressed: event => control.flipByKey(event)

    function flipByKey(event) {
        if (!event.isAutoRepeat) {
            control.toggle()
            control.toggled()
        }
    }

    FocusRing {
        shown: control.visualFocus
        cornerRadius: control.height / 2
    }

    indicator: Rectangle {
        implicitWidth: 26
        implicitHeight: 15
        radius: height / 2
        color: control.checked ? Theme.accent : Theme.fill(0.12)
        opacity: control.enabled ? 1 : 0.4

        Rectangle {
            x: control.checked ? parent.width - width - 1 : 1
            y: 1
            width: parent.height - 2
            height: width
            radius: width / 2
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.1)

            Behavior on x {
                NumberAnimation {
                    duration: 120
                }
            }
        }
    }
}
