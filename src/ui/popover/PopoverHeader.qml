import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// The header bar: the brand (or, over the preferences, the back button) and
// the account menu.
Item {
    id: header

    required property PopoverModel popover
    // Where the open account menu ends, below the header (0 while closed): the
    // popover grows to it, as the menu is drawn inside the popover's window.
    readonly property real openMenuBottom: menu.visible ? row.y + menuButton.y + menu.y + menu.height + 8 : 0

    function openMenu() {
        menu.popup(menuButton, menuButton.width - menu.implicitWidth, menuButton.height + 4)
    }

    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row

        anchors.left: header.left
        anchors.right: header.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: header.verticalCenter
        spacing: 9

        PopoverButton {
            id: back

            objectName: "backButton"
            visible: header.popover.panel === PopoverModel.Preferences
            implicitWidth: backFace.implicitWidth
            implicitHeight: Math.max(backFace.implicitHeight, 24)
            focusRadius: 4
            accessibleName: qsTrId("pref.title")
            onActivated: header.popover.closePreferences()

            Row {
                id: backFace

                anchors.verticalCenter: back.verticalCenter
                spacing: 5

                Symbol {
                    anchors.verticalCenter: backFace.verticalCenter
                    name: "chevron.left"
                    size: 11
                }
                PlainText {
                    anchors.verticalCenter: backFace.verticalCenter
                    text: qsTrId("pref.title")
                    font: Theme.font(13, Font.DemiBold)
                }
            }
        }

        Item {
            objectName: "brandIcon"
            visible: !back.visible
            implicitWidth: 24
            implicitHeight: 24

            Image {
                anchors.fill: parent
                source: Symbols.source("BrandIcon", Theme.primary)
                sourceSize.width: 24
                sourceSize.height: 24
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: "transparent"
                border.width: 0.5
                border.color: Theme.fill(0.08)
            }
        }

        PlainText {
            visible: !back.visible
            text: qsTrId("Corvandle")
            font: Theme.font(13, Font.DemiBold)
        }

        Item {
            Layout.fillWidth: true
        }

        PopoverButton {
            id: menuButton

            objectName: "menuButton"
            implicitWidth: 26
            implicitHeight: 26
            focusRadius: 13
            accessibleName: qsTrId("menu.help")
            onActivated: menu.visible ? menu.close() : header.openMenu()

            HoverTip {
                objectName: "menuButtonTip"
                visible: menuButton.hovered && !menu.visible
                delay: 800
                text: qsTrId("menu.help")
            }

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.fill(0.045)
            }
            Symbol {
                anchors.centerIn: parent
                name: "ellipsis"
                size: 13
                color: Theme.secondary
            }
        }
    }

    AccountMenu {
        id: menu

        objectName: "accountMenu"
        popover: header.popover
        growsWindow: true
    }
}
