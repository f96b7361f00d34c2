import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The views' building blocks at a glance: every symbol in the label colours and
// the two fixed colours, then the text styles the designs use, with real texts.
Rectangle {
    id: gallery

    width: 560
    height: column.implicitHeight + 32
    color: Theme.windowBackground

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: gallery.width - 32
        spacing: 14

        PlainText {
            text: qsTrId("Corvandle")
            font: Theme.font(13, Font.DemiBold)
        }

        GridLayout {
            columns: 4
            columnSpacing: 10
            rowSpacing: 6

            Repeater {
                model: Symbols.names

                delegate: RowLayout {
                    id: cell

                    required property string modelData
                    required property int index

                    Layout.preferredWidth: 124
                    spacing: 4

                    Symbol {
                        name: cell.modelData
                        size: 16
                        color: [Theme.primary, Theme.secondary, Theme.accentBlue, Theme.recordCrimson][cell.index % 4]
                        secondaryColor: cell.modelData.endsWith(".circle.fill") ? Theme.windowBackground : "transparent"
                    }
                    PlainText {
                        Layout.fillWidth: true
                        text: cell.modelData
                        font: Theme.font(9.5)
                        color: Theme.secondary
                        elide: Text.ElideRight
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 0.5
            color: Theme.fill(0.07)
        }

        Repeater {
            model: [
                { text: qsTrId("auth.title"), size: 15, weight: Font.DemiBold, tone: "primary", mono: false },
                { text: qsTrId("auth.subtitle"), size: 11.5, weight: Font.Normal, tone: "secondary", mono: false },
                { text: qsTrId("recorder.start"), size: 13, weight: Font.Medium, tone: "primary", mono: false },
                { text: qsTrId("recorder.stopAndSync"), size: 12, weight: Font.Medium, tone: "primary", mono: false },
                { text: qsTrId("auth.orEmail"), size: 10.5, weight: Font.Normal, tone: "tertiary", mono: false },
                { text: qsTrId("recent.notesCount", 3), size: 10.5, weight: Font.Normal, tone: "tertiary", mono: false },
                { text: qsTrId("detected.banner").arg("Zoom"), size: 11.5, weight: Font.Medium, tone: "primary", mono: false },
                { text: "00:07  1:02:03", size: 22, weight: Font.Medium, tone: "primary", mono: true },
                { text: "00:07  1:02:03", size: 13.5, weight: Font.Medium, tone: "primary", mono: true },
                { text: qsTrId("sync.synced") + " · " + qsTrId("dest.personal.short"), size: 10, weight: Font.Normal, tone: "accent", mono: false },
                { text: "<b>Not bold</b> & plain", size: 12, weight: Font.Normal, tone: "crimson", mono: false },
            ]

            delegate: RowLayout {
                id: style

                required property var modelData

                Layout.fillWidth: true
                spacing: 10

                PlainText {
                    Layout.preferredWidth: 92
                    text: style.modelData.size + (style.modelData.mono ? " mono " : " ") + style.modelData.weight
                    font: Theme.monospaceFont(9)
                    color: Theme.tertiary
                }
                PlainText {
                    Layout.fillWidth: true
                    text: style.modelData.text
                    wrapMode: Text.Wrap
                    font: style.modelData.mono ? Theme.monospaceFont(style.modelData.size, style.modelData.weight)
                                               : Theme.font(style.modelData.size, style.modelData.weight)
                    color: ({ primary: Theme.primary, secondary: Theme.secondary, tertiary: Theme.tertiary,
                              accent: Theme.accentBlue, crimson: Theme.recordCrimson })[style.modelData.tone]
                }
            }
        }

        RowLayout {
            spacing: 8

            Repeater {
                model: [Theme.accentBlue, Theme.recordCrimson, Theme.orange, Theme.green, Theme.contrastFill,
                        Theme.fill(0.07), Theme.fill(0.03)]

                delegate: Rectangle {
                    id: swatch

                    required property color modelData

                    implicitWidth: 36
                    implicitHeight: 20
                    radius: 6
                    color: swatch.modelData
                    border.width: 0.5
                    border.color: Theme.fill(0.12)
                }
            }
        }
    }
}
