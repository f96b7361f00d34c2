import QtQuick
import QtQuick.Controls
import Corvandle.Views

// The popover's content, 348 wide and as tall as its panel: the header, a
// hairline, and the panel the account state chooses (sign-in, recorder, or
// preferences). The window that shows it passes the popover's model, which
// it keeps as long as the window, and the most it may be tall on its screen
// (`maximumHeight`): a taller panel scrolls under the header.
Rectangle {
    id: root

    required property PopoverModel model
    property real maximumHeight: Infinity
    // Comes on screen: each time the window is shown.
    readonly property bool onScreen: root.Window.visibility !== Window.Hidden
    // The first text field of the panel shown; none on the preferences.
    readonly property Item firstField: signInPanel.item ? (signInPanel.item as SignInPanel).firstField
                                       : recorderPanel.item ? (recorderPanel.item as RecorderPanel).firstField
                                       : null

    function openAccountMenu() {
        header.openMenu()
    }

    // Typed text goes to the first text field of the panel shown (without
    // one, Tab starts from the top).
    function focusFirstField() {
        if (root.firstField !== null)
            root.firstField.forceActiveFocus()
        else
            root.forceActiveFocus()
    }

    implicitWidth: 348
    implicitHeight: Math.min(root.maximumHeight,
                             Math.max(header.height + hairline.height + panels.implicitHeight, header.openMenuBottom))
    width: implicitWidth
    height: implicitHeight
    color: Theme.windowBackground

    onOnScreenChanged: {
        if (root.onScreen) {
            panelScroller.contentY = 0
            root.model.appeared()
            root.focusFirstField()
        }
    }
    // Another panel or card came in and took the place of the focused field.
    onFirstFieldChanged: if (root.onScreen) focusLater.restart()
    Component.onCompleted: {
        if (root.onScreen) {
            root.model.appeared()
            focusLater.restart()
        }
    }

    // After the panels' loaders have made their items.
    Timer {
        id: focusLater

        interval: 0
        onTriggered: root.focusFirstField()
    }

    Column {
        id: column

        width: root.width

        PopoverHeader {
            id: header

            width: column.width
            popover: root.model
        }

        Hairline {
            id: hairline

            width: column.width
        }

        Flickable {
            id: panelScroller

            readonly property bool scrolls: panelScroller.contentHeight > panelScroller.height + 0.5

            objectName: "panelScroller"
            width: column.width
            height: Math.max(0, root.height - header.height - hairline.height)
            contentWidth: panelScroller.width
            contentHeight: panels.implicitHeight
            clip: panelScroller.scrolls
            interactive: panelScroller.scrolls
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: ScrollBar {
                policy: panelScroller.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            // One panel at a time; the others are not loaded. (qmllint of Qt 6.4
            // does not see the file's ids inside an inline component.)
            // qmllint disable unqualified
            Column {
                id: panels

                width: panelScroller.width

                Loader {
                    id: signInPanel

                    objectName: "signInPanel"
                    active: root.model.panel === PopoverModel.SignIn
                    visible: active
                    width: panels.width
                    height: implicitHeight

                    sourceComponent: SignInPanel {
                        popover: root.model
                    }
                }

                Loader {
                    id: recorderPanel

                    objectName: "recorderPanel"
                    active: root.model.panel === PopoverModel.Recorder
                    visible: active
                    width: panels.width
                    height: implicitHeight

                    sourceComponent: RecorderPanel {
                        popover: root.model
                    }
                }

                Loader {
                    objectName: "preferencesPanel"
                    active: root.model.panel === PopoverModel.Preferences
                    visible: active
                    width: panels.width
                    height: implicitHeight

                    // Padded 16 on every edge, as the other panels pad themselves.
                    sourceComponent: Item {
                        implicitHeight: preferences.implicitHeight + 32

                        PreferencesPanel {
                            id: preferences

                            x: 16
                            y: 16
                            width: parent.width - 32
                            model: root.model.preferences
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // Tab to a control out of the scrolled part brings it in.
    ScrollsToFocus {
        flickable: panelScroller
    }
}
