import QtQuick
import Corvandle.Views

// One track's level: a 3 x 12 track with a fill that grows from the bottom.
Item {
    id: meter

    property bool active: false
    property real fillHeight: 2.5

    implicitWidth: 3
    implicitHeight: 12

    Rectangle {
        anchors.fill: parent
        radius: 1.5
        color: Theme.fill(0.12)
    }
    Rectangle {
        objectName: "fill"
        anchors.bottom: parent.bottom
        width: 3
        height: meter.fillHeight
        radius: 1.5
        color: meter.active ? Theme.fill(0.68) : "transparent"

        Behavior on height {
            NumberAnimation {
                duration: 60
                easing.type: Easing.Linear
            }
        }
    }
}
