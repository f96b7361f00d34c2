import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// One level meter: its label, then a thin track with the level's bar. An
// inactive meter shows a faint 3-pt stub whatever the level.
RowLayout {
    id: meter

    required property LiveCardModel model
    required property string label
    required property bool active
    required property real level

    spacing: 10

    PlainText {
        Layout.preferredWidth: 64
        text: meter.label
        font: Theme.font(10.5)
        color: meter.active ? Theme.secondary : Theme.tertiary
        elide: Text.ElideRight
    }

    Item {
        id: area

        Layout.fillWidth: true
        implicitHeight: 3.5

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.fill(0.07)
        }
        Rectangle {
            objectName: "levelBar"
            height: parent.height
            radius: height / 2
            width: meter.model.meterBarWidth(area.width, meter.level, meter.active)
            color: Theme.fill(meter.active ? 0.62 : 0.12)

            Behavior on width {
                NumberAnimation {
                    duration: 60
                    easing.type: Easing.Linear
                }
            }
        }
    }
}
