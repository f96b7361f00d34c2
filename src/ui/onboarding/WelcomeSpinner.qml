import QtQuick

// A small white indeterminate progress spinner.
Item {
    id: spinner

    property color color: "white"

    implicitWidth: 14
    implicitHeight: 14

    Canvas {
        id: arc

        anchors.fill: spinner
        onPaint: {
            const context = arc.getContext("2d")
            context.reset()
            context.strokeStyle = spinner.color
            context.lineWidth = 2
            context.lineCap = "round"
            context.beginPath()
            context.arc(arc.width / 2, arc.height / 2, arc.width / 2 - 1.5, 0, Math.PI * 1.5)
            context.stroke()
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
