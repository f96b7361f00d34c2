import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvandle.Views

// The onboarding page: header, the three step cards in a scrolling column,
// and the footer with the finish button. Everything it shows and does comes
// from its model, one per window.
Rectangle {
    id: page

    required property MacWelcomeViewModel model
    readonly property SignInModel signIn: page.model.signIn
    // Where Tab starts while no control has the keyboard focus: the first
    // control of the step the user is at (signing in, allowing the
    // microphone, or done and finishing).
    readonly property Item currentStepControl: !page.signIn.isSignedIn
                                               ? (page.model.showEmailForm ? emailField.input : appleButton)
                                               : !page.model.microphoneAuthorized ? microphoneButton : finishButton
    readonly property Item focusItem: page.Window.activeFocusItem

    component AllowedChip: RowLayout {
        spacing: 3

        Symbol {
            name: "checkmark.circle.fill"
            size: 12
            color: WelcomePalette.emerald
        }

        PlainText {
            //% "Allowed"
            text: qsTrId("welcome.allowed")
            font: Theme.font(11.5, Font.Medium)
            color: WelcomePalette.emerald
        }
    }

    component Hairline: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: WelcomePalette.hairline
    }

    implicitWidth: 468
    implicitHeight: 560
    color: WelcomePalette.pageBackground
    // The page holds the keyboard focus until Tab gives it to a control.
    focus: true

    // A control that went away with its step (the sign-in controls once
    // signed in) would keep the keyboard hidden, or leave it nowhere: the page
    // takes it back, so that Tab starts at the current step again.
    function takeBackLostFocus() {
        const item = page.focusItem
        if (!page.visible || !page.Window.active)
            return
        let lost = item === null || item === page.Window.contentItem
        for (let ancestor = item ? item.parent : null; ancestor && !lost; ancestor = ancestor.parent)
            lost = ancestor === page && !item.visible
        if (lost)
            page.forceActiveFocus()
    }

    onFocusItemChanged: takeBackLater.restart()

    Connections {
        target: page.focusItem

        function onVisibleChanged() {
            takeBackLater.restart()
        }
    }

    // Once the focus change that called has settled.
    Timer {
        id: takeBackLater

        interval: 0
        onTriggered: page.takeBackLostFocus()
    }

    Keys.onPressed: event => {
        // The browser never says that its page was closed: Esc is the way out.
        if (event.key === Qt.Key_Escape && page.signIn.isAwaitingBrowser) {
            event.accepted = true
            page.signIn.cancelBrowserSignIn()
            return
        }
        if (page.focusItem !== page)
            return
        if (event.key === Qt.Key_Tab) {
            event.accepted = true
            page.currentStepControl.forceActiveFocus(Qt.TabFocusReason)
        } else if (event.key === Qt.Key_Backtab) {
            event.accepted = true
            page.currentStepControl.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        }
    }

    // The window moves when dragged by its background; never by a drag that
    // a field or button has taken (selecting text, pressing a button).
    DragHandler {
        target: null
        grabPermissions: PointerHandler.TakeOverForbidden
        onActiveChanged: if (active && page.Window.window) page.Window.window.startSystemMove()
    }

    // Tab to a control out of the scrolled part brings it in.
    ScrollsToFocus {
        flickable: scroller.contentItem as Flickable
    }

    ColumnLayout {
        anchors.fill: page
        spacing: 0

        // Header
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 32
            color: WelcomePalette.panel

            RowLayout {
                id: headerRow

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.topMargin: 16
                spacing: 12

                Item {
                    implicitWidth: 34
                    implicitHeight: 34

                    Image {
                        anchors.fill: parent
                        sourceSize.width: 68
                        sourceSize.height: 68
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                        source: Symbols.source("BrandIcon", Theme.primary, "transparent")
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: 7
                        color: "transparent"
                        border.width: 1
                        border.color: WelcomePalette.hairline
                    }
                }

                // Takes the room the chip leaves; a subtitle too wide for it
                // wraps rather than pushing the chip out of the window.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    PlainText {
                        Layout.fillWidth: true
                        //% "Corvandle for Linux"
                        text: qsTrId("welcome.title")
                        font: Theme.font(16, Font.Bold)
                        elide: Text.ElideRight
                    }

                    PlainText {
                        Layout.fillWidth: true
                        objectName: "subtitle"
                        //% "Bot-free dual-track capture from your system tray"
                        text: page.model.trayIconShown ? qsTrId("welcome.subtitle")
                                                       //% "Bot-free dual-track capture, ready whenever you are"
                                                       : qsTrId("welcome.subtitle.noTray")
                        font: Theme.font(12)
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                    }
                }

                // Points up to where the tray icon lives; nothing to point at without one.
                Rectangle {
                    objectName: "trayChip"
                    visible: page.model.trayIconShown
                    implicitWidth: chipRow.implicitWidth + 16
                    implicitHeight: chipRow.implicitHeight + 8
                    radius: 4
                    color: Theme.alpha(WelcomePalette.accentBlue, 0.08)
                    border.width: 0.75
                    border.color: Theme.alpha(WelcomePalette.accentBlue, 0.22)

                    RowLayout {
                        id: chipRow

                        anchors.centerIn: parent
                        spacing: 4

                        Symbol {
                            name: "arrow.up.right"
                            size: 10
                            color: WelcomePalette.accentBlue
                        }

                        PlainText {
                            //% "System Tray"
                            text: qsTrId("welcome.menuBarChip")
                            font: Theme.font(11, Font.Medium)
                            color: WelcomePalette.accentBlue
                        }
                    }
                }
            }
        }

        Hairline {}

        ScrollView {
            id: scroller

            objectName: "pageScroller"

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 14

                Item {
                    implicitHeight: 6
                }

                // Step 1: sign in
                WelcomeStepCard {
                    objectName: "signInCard"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 12

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        WelcomeStepBadge {
                            objectName: "signInBadge"
                            done: page.signIn.isSignedIn
                            number: "01"
                        }

                        PlainText {
                            Layout.fillWidth: true
                            //% "Sign in to Corvandle"
                            text: qsTrId("welcome.signIn.title")
                            font: Theme.font(13.5, Font.DemiBold)
                        }
                    }

                    RowLayout {
                        objectName: "signedInRow"
                        Layout.fillWidth: true
                        visible: page.signIn.isSignedIn
                        spacing: 8

                        Symbol {
                            name: "checkmark.circle.fill"
                            size: 14
                            color: WelcomePalette.emerald
                        }

                        PlainText {
                            objectName: "signedInText"
                            Layout.fillWidth: true
                            text: page.model.signedInText
                            font: Theme.font(12.5)
                            color: Theme.secondary
                            elide: Text.ElideRight
                        }
                    }

                    PlainText {
                        Layout.fillWidth: true
                        visible: !page.signIn.isSignedIn
                        //% "Use the same account as Corvandle on iPhone or Web for seamless sync."
                        text: qsTrId("welcome.signIn.hint")
                        font: Theme.font(12)
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        visible: !page.signIn.isSignedIn
                        spacing: 8

                        PopoverButton {
                            id: appleButton

                            objectName: "appleButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: 36
                            pointingHand: false
                            actionEnabled: !page.signIn.isBusy
                            accessibleName: appleLabel.text
                            onActivated: page.signIn.signInWithApple()

                            // Faded while it cannot start a sign-in (another one runs).
                            Rectangle {
                                objectName: "appleFace"
                                anchors.fill: parent
                                radius: 6
                                color: WelcomePalette.strongFill
                                opacity: !appleButton.actionEnabled ? 0.45 : appleButton.hovered ? 0.86 : 1

                                RowLayout {
                                    anchors.centerIn: parent
                                    spacing: 6

                                    Symbol {
                                        name: "apple.logo"
                                        size: 13
                                        color: WelcomePalette.strongText
                                    }

                                    PlainText {
                                        id: appleLabel

                                        //% "Continue with Apple"
                                        text: qsTrId("welcome.signIn.apple")
                                        font: Theme.font(12.5, Font.DemiBold)
                                        color: WelcomePalette.strongText
                                    }
                                }
                            }
                        }

                        PopoverButton {
                            id: googleButton

                            objectName: "googleButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: 36
                            pointingHand: false
                            actionEnabled: !page.signIn.isBusy
                            accessibleName: qsTrId("Google")
                            onActivated: page.signIn.signInWithGoogle()

                            Rectangle {
                                objectName: "googleFace"
                                anchors.fill: parent
                                radius: 6
                                color: googleButton.hovered && googleButton.actionEnabled ? Theme.fill(0.05)
                                                                                          : WelcomePalette.panel
                                border.width: 1
                                border.color: WelcomePalette.hairline

                                RowLayout {
                                    anchors.centerIn: parent
                                    opacity: googleButton.actionEnabled ? 1 : 0.45
                                    spacing: 6

                                    PlainText {
                                        text: qsTrId("G")
                                        font: Theme.font(13.5, Font.Bold)
                                        color: WelcomePalette.accentBlue
                                    }

                                    PlainText {
                                        text: qsTrId("Google")
                                        font: Theme.font(12.5, Font.DemiBold)
                                    }
                                }
                            }
                        }
                    }

                    // While a browser sign-in waits for its page: the popover
                    // sign-in panel's waiting line, and its way out (the
                    // desktop never says that the user closed the tab).
                    RowLayout {
                        objectName: "browserWaitRow"
                        Layout.fillWidth: true
                        visible: !page.signIn.isSignedIn && page.signIn.isAwaitingBrowser
                        spacing: 8

                        PlainText {
                            objectName: "browserWaitText"
                            Layout.fillWidth: true
                            text: qsTrId("auth.waitingForBrowser")
                            font: Theme.font(11.5)
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                        }

                        PopoverButton {
                            id: cancelBrowserButton

                            objectName: "cancelBrowserButton"
                            implicitWidth: cancelText.implicitWidth
                            implicitHeight: cancelText.implicitHeight
                            pointingHand: false
                            focusRadius: 3
                            accessibleName: cancelText.text
                            onActivated: page.signIn.cancelBrowserSignIn()

                            PlainText {
                                id: cancelText

                                text: qsTrId("auth.cancelBrowser")
                                font: Theme.font(11.5, Font.Medium)
                                color: WelcomePalette.accentBlue
                            }
                        }
                    }

                    PopoverButton {
                        id: emailLink

                        objectName: "emailLink"
                        visible: !page.signIn.isSignedIn && !page.model.showEmailForm
                        implicitWidth: emailLinkText.implicitWidth
                        implicitHeight: emailLinkText.implicitHeight
                        pointingHand: false
                        focusRadius: 3
                        accessibleName: emailLinkText.text
                        // The form comes in its place: typing goes on in its first field.
                        onActivated: {
                            page.model.openEmailForm()
                            emailField.input.forceActiveFocus(Qt.TabFocusReason)
                        }

                        PlainText {
                            id: emailLinkText

                            //% "Or sign in with email & password"
                            text: qsTrId("welcome.signIn.emailLink")
                            font: Theme.font(11.5, Font.Medium)
                            color: Theme.secondary
                        }
                    }

                    ColumnLayout {
                        id: emailForm

                        objectName: "emailForm"
                        Layout.fillWidth: true
                        visible: !page.signIn.isSignedIn && page.model.showEmailForm
                        opacity: page.model.showEmailForm ? 1 : 0
                        spacing: 8

                        Behavior on opacity {
                            NumberAnimation {
                                duration: 150
                                easing.type: Easing.OutQuad
                            }
                        }

                        WelcomeField {
                            id: emailField

                            objectName: "emailField"
                            Layout.fillWidth: true
                            //% "Email"
                            placeholder: qsTrId("auth.emailPlaceholder")
                            text: page.signIn.email
                            onEdited: text => page.signIn.email = text
                        }

                        WelcomeField {
                            objectName: "passwordField"
                            Layout.fillWidth: true
                            //% "Password"
                            placeholder: qsTrId("auth.passwordPlaceholder")
                            masked: true
                            text: page.signIn.password
                            onEdited: text => page.signIn.password = text
                            onAccepted: page.signIn.continueWithEmail()
                        }

                        PopoverButton {
                            id: continueButton

                            objectName: "continueButton"
                            Layout.fillWidth: true
                            implicitHeight: 34
                            pointingHand: false
                            actionEnabled: !page.signIn.isBusy
                            accessibleName: qsTrId("auth.continue")
                            onActivated: page.signIn.continueWithEmail()

                            Rectangle {
                                anchors.fill: parent
                                radius: 6
                                color: WelcomePalette.accentBlue

                                PlainText {
                                    anchors.centerIn: parent
                                    visible: !page.signIn.isBusy
                                    //% "Continue"
                                    text: qsTrId("auth.continue")
                                    font: Theme.font(12.5, Font.DemiBold)
                                    color: "white"
                                }

                                WelcomeSpinner {
                                    objectName: "continueSpinner"
                                    anchors.centerIn: parent
                                    visible: page.signIn.isBusy
                                }
                            }
                        }
                    }

                    PlainText {
                        objectName: "signInError"
                        Layout.fillWidth: true
                        visible: page.model.signInErrorText !== ""
                        text: page.model.signInErrorText
                        font: Theme.font(11.5)
                        color: WelcomePalette.crimson
                        wrapMode: Text.Wrap
                    }
                }

                // Step 2: permissions and launch at login
                WelcomeStepCard {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 10

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        WelcomeStepBadge {
                            objectName: "permissionsBadge"
                            done: page.model.microphoneAuthorized
                            number: "02"
                        }

                        PlainText {
                            Layout.fillWidth: true
                            //% "Permissions & Launch at Login"
                            text: qsTrId("welcome.permissions.title")
                            font: Theme.font(13.5, Font.DemiBold)
                        }
                    }

                    WelcomePermissionRow {
                        Layout.fillWidth: true
                        symbol: "mic"
                        //% "Microphone"
                        title: qsTrId("perm.microphone")
                        //% "Capture your voice alongside calls"
                        subtitle: qsTrId("welcome.microphone.subtitle")

                        AllowedChip {
                            objectName: "microphoneAllowed"
                            visible: page.model.microphoneAuthorized
                        }

                        WelcomeRowButton {
                            id: microphoneButton

                            objectName: "microphoneButton"
                            visible: !page.model.microphoneAuthorized
                            //% "Allow"
                            text: qsTrId("welcome.microphone.allow")
                            onActivated: page.model.allowMicrophone()
                        }
                    }

                    Hairline {}

                    WelcomePermissionRow {
                        Layout.fillWidth: true
                        symbol: "speaker.wave.2"
                        //% "System audio"
                        title: qsTrId("perm.systemAudio")
                        // In its place, what to open when Open Settings found no sound settings.
                        subtitle: page.model.systemAudioSettingsHelp !== "" ? page.model.systemAudioSettingsHelp
                                  //% "Recorded from your sound output; check it in Sound settings"
                                  : qsTrId("welcome.systemAudio.subtitle")

                        WelcomeRowButton {
                            objectName: "systemAudioButton"
                            //% "Open Settings"
                            text: qsTrId("perm.openSettings")
                            onActivated: page.model.openSystemAudioSettings()
                        }
                    }

                    Hairline {}

                    WelcomePermissionRow {
                        Layout.fillWidth: true
                        symbol: "calendar"
                        //% "Calendar"
                        title: qsTrId("perm.calendar")
                        //% "Auto-name meetings & reminders (optional)"
                        subtitle: qsTrId("welcome.calendar.subtitle")

                        AllowedChip {
                            objectName: "calendarAllowed"
                            visible: page.model.calendarAuthorized
                        }

                        WelcomeRowButton {
                            objectName: "calendarButton"
                            visible: !page.model.calendarAuthorized
                            //% "Connect"
                            text: qsTrId("welcome.calendar.connect")
                            onActivated: page.model.connectCalendar()
                        }
                    }

                    Hairline {}

                    WelcomePermissionRow {
                        Layout.fillWidth: true
                        symbol: "power"
                        //% "Launch at login"
                        title: qsTrId("pref.launchAtLogin")
                        //% "Stay ready in the system tray automatically"
                        subtitle: page.model.trayIconShown ? qsTrId("welcome.launchAtLogin.subtitle")
                                                           //% "Stay ready in the background automatically"
                                                           : qsTrId("welcome.launchAtLogin.subtitle.noTray")

                        WelcomeSwitch {
                            objectName: "launchAtLoginSwitch"
                            on: page.model.launchAtLoginEnabled
                            onFlipped: value => page.model.setLaunchAtLogin(value)
                        }
                    }
                }

                // Step 3: where to find the program
                WelcomeStepCard {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        WelcomeStepBadge {
                            objectName: "findBadge"
                            done: false
                            number: "03"
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3

                            PlainText {
                                Layout.fillWidth: true
                                //% "Where to find Corvandle"
                                text: qsTrId("welcome.find.title")
                                font: Theme.font(12.5, Font.DemiBold)
                            }

                            PlainText {
                                objectName: "findBody"
                                Layout.fillWidth: true
                                // The keys are named where the record card's hint names them.
                                // Without a tray icon to click, the way back is starting the program again.
                                //% "Click the Corvandle icon in the system tray anytime, or press %1 to record and %2 to bookmark."
                                text: (page.model.trayIconShown ? qsTrId("welcome.find.body")
                                       //% "Open Corvandle again from the application menu anytime to show its panel, or press %1 to record and %2 to bookmark."
                                       : qsTrId("welcome.find.body.noTray")).arg(qsTrId("recorder.hotkeyHint"))
                                                                           .arg(qsTrId("recorder.bookmarkHotkeyHint"))
                                font: Theme.font(11.5)
                                color: Theme.secondary
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }

                Item {
                    implicitHeight: 6
                }
            }
        }

        Hairline {}

        // Footer
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footerRow.implicitHeight + 24
            color: WelcomePalette.panel

            RowLayout {
                id: footerRow

                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.topMargin: 12
                anchors.bottomMargin: 12

                PlainText {
                    objectName: "versionText"
                    text: page.model.versionText
                    font: Theme.monospaceFont(11)
                    color: Theme.tertiary
                }

                Item {
                    Layout.fillWidth: true
                }

                PopoverButton {
                    id: finishButton

                    objectName: "finishButton"
                    implicitWidth: finishText.implicitWidth + 32
                    implicitHeight: 34
                    pointingHand: false
                    accessibleName: finishText.text
                    onActivated: page.model.finish()

                    Rectangle {
                        anchors.fill: parent
                        radius: 6
                        color: WelcomePalette.strongFill

                        PlainText {
                            id: finishText

                            objectName: "finishText"
                            anchors.centerIn: parent
                            //% "Finish & Open Tray Panel"
                            text: page.model.trayIconShown ? qsTrId("welcome.finish")
                                                           //% "Finish & Open Panel"
                                                           : qsTrId("welcome.finish.noTray")
                            font: Theme.font(13, Font.DemiBold)
                            color: WelcomePalette.strongText
                        }
                    }
                }
            }
        }
    }
}
