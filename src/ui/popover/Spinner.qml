import QtQuick
import Corvandle.Views

// A small spinning progress wheel of eight spokes in `color`, fading round the
// wheel; it turns while visible.
Item {
    id: spinner

    property color color: Theme.secondary

    implicitWidth: 16
    implicitHeight: 16

    Canvas {
        id: wheel

        anchors.fill: parent
        onPaint: {
            const context = wheel.getContext("2d");
            context.reset();
            const centre = wheel.width / 2;
            context.lineWidth = Math.max(1.5, wheel.width * 0.12);
            context.lineCap = "round";
            context.strokeStyle = spinner.color;
            for (let spoke = 0; spoke < 8; ++spoke) {
                const angle = spoke * Math.PI / 4;
                context.globalAlpha = 0.25 + 0.75 * (spoke / 7);
                context.beginPath();
                context.moveTo(centre + Math.sin(angle) * wheel.width * 0.22, centre - Math.cos(angle) * wheel.width * 0.22);
                context.lineTo(centre + Math.sin(angle) * (centre - context.lineWidth / 2),
                               centre - Math.cos(angle) * (centre - context.lineWidth / 2));
                context.stroke();
            }
        }
        onWidthChanged: wheel.requestPaint()

        Connections {
            target: spinner

            function onColorChanged() {
                wheel.requestPaint();
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
