import QtQuick
import Corvandle.Views

// The popover's content, 348 wide and as tall as its panel: the header, a
// hairline, and the panel the account state chooses (sign-in, recorder, or
// preferences). The window that shows it passes the popover's model, which
// it keeps as long as the window.
Rectangle {
    id: root

    required property PopoverModel model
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
    implicitHeight: Math.max(column.implicitHeight, header.openMenuBottom)
    width: implicitWidth
    height: implicitHeight
    color: Theme.windowBackground

    onOnScreenChanged: {
        if (root.onScreen) {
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
            width: column.width
        }

        // One panel at a time; the others are not loaded. (qmllint of Qt 6.4
        // does not see the file's ids inside an inline component.)
        // qmllint disable unqualified
        Loader {
            id: signInPanel

            objectName: "signInPanel"
            active: root.model.panel === PopoverModel.SignIn
            visible: active
            width: column.width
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
            width: column.width
            height: implicitHeight

            sourceComponent: RecorderPanel {
                popover: root.model
            }
        }

        Loader {
            objectName: "preferencesPanel"
            active: root.model.panel === PopoverModel.Preferences
            visible: active
            width: column.width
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
        // qmllint enable unqualified
    }
}
