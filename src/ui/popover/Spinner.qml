import QtQuick
import Corvandle.Views

// A small spinning progress wheel of eight spokes in `color`, fading round the
// wheel; it turns while visible.
Item {
    id: spinner

    property color color: Theme.secondary

    component Spoke: Rectangle {
        id: spoke

        property int step: 0
        property real wheelSize: 16

        x: (spoke.wheelSize - spoke.width) / 2
        width: Math.max(1.5, spoke.wheelSize * 0.12)
        height: spoke.wheelSize * 0.3
        radius: spoke.width / 2
        opacity: 0.25 + 0.75 * spoke.step / 7
        transform: Rotation {
            origin.x: spoke.width / 2
            origin.y: spoke.wheelSize / 2
            angle: spoke.step * 45
        }
    }

    implicitWidth: 16
    implicitHeight: 16

    Item {
        id: wheel

        anchors.fill: parent

        Spoke { step: 0; wheelSize: wheel.width; color: spinner.color }
        Spoke { step: 1; wheelSize: wheel.width; color: spinner.color }
        Spoke { step: 2; wheelSize: wheel.width; color: spinner.color }
        Spoke { step: 3; wheelSize: wheel.width; color: spinner.color }
        Spoke { step: 4; wheelSize: wheel.width; color: spinner.color }
        Spoke { step: 5; wheelSize: wheel.width; color: spinner.color }
        Spoke { step: 6; wheelSize: wheel.width; color: spinner.color }
        Spoke { step: 7; wheelSize: wheel.width; color: spinner.color }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
