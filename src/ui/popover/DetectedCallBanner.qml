import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The detected-call banner: a green dot, "Zoom call detected", Record and a
// close button, on a faint green card.
Rectangle {
    id: banner

    required property DetectedCallBannerModel model

    visible: banner.model.shown
    implicitWidth: row.implicitWidth + 22
    implicitHeight: row.implicitHeight + 16
    radius: 10
    color: Theme.alpha(Theme.green, 0.07)
    border.width: 0.6
    border.color: Theme.alpha(Theme.green, 0.22)

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 11
        anchors.rightMargin: 11
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        Rectangle {
            implicitWidth: 6.5
            implicitHeight: 6.5
            radius: width / 2
            color: Theme.green
        }
        PlainText {
            Layout.fillWidth: true
            text: banner.model.text
            font: Theme.font(11.5, Font.Medium)
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        CapsuleButton {
            objectName: "recordDetectedCall"
            text: qsTrId("calendar.record")
            textColor: Theme.contrastText
            fillColor: Theme.contrastFill
            onActivated: banner.model.record()
        }
        PopoverButton {
            id: close

            objectName: "dismissDetectedCall"
            implicitWidth: closeSymbol.width
            implicitHeight: closeSymbol.height
            focusRadius: 3
            onActivated: banner.model.dismiss()

            Symbol {
                id: closeSymbol

                name: "xmark"
                size: 9.5
                color: Theme.tertiary
            }
        }
    }
}
