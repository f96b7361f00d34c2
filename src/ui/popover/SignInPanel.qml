import QtQuick
import QtQuick.Layouts
import Corvandle.Views

// What the popover shows while nobody is signed in: Apple, Google, or email
// and password, the account service's last error, and a spinner while a
// sign-in runs (the three buttons are disabled then; the fields stay editable).
Item {
    id: panel

    required property PopoverModel popover
    readonly property SignInModel signIn: panel.popover.signIn
    // The panel's first text field, for the keyboard focus when the popover opens.
    readonly property Item firstField: emailField.input

    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: panel.width - 32
        spacing: 14

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            PlainText {
                Layout.fillWidth: true
                text: qsTrId("auth.title")
                font: Theme.font(15, Font.DemiBold)
                wrapMode: Text.Wrap
            }
            PlainText {
                id: subtitle

                Layout.fillWidth: true
                text: qsTrId("auth.subtitle")
                font: Theme.font(11.5)
                color: Theme.secondary
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: subtitleMetrics.height + 2

                FontMetrics {
                    id: subtitleMetrics

                    font: subtitle.font
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            PopoverButton {
                id: apple

                objectName: "appleButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 36
                popover: panel.popover
                hoverID: "apple"
                focusRadius: 9
                actionEnabled: !panel.signIn.isBusy
                accessibleName: qsTrId("Apple")
                onActivated: panel.signIn.signInWithApple()

                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    opacity: apple.actionEnabled ? 1 : 0.55
                    color: Theme.alpha(Theme.contrastFill, apple.tracked ? 0.86 : 1)

                    Behavior on color {
                        ColorAnimation {
                            duration: 120
                            easing.type: Easing.OutQuad
                        }
                    }

                    Row {
                        anchors.centerIn: parent
                        spacing: 6

                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "apple.logo"
                            size: 13.5
                            color: Theme.contrastText
                        }
                        PlainText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTrId("Apple")
                            font: Theme.font(12.5, Font.Medium)
                            color: Theme.contrastText
                        }
                    }
                }
            }

            PopoverButton {
                id: google

                objectName: "googleButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 36
                popover: panel.popover
                hoverID: "google"
                focusRadius: 9
                actionEnabled: !panel.signIn.isBusy
                accessibleName: qsTrId("Google")
                onActivated: panel.signIn.signInWithGoogle()

                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    opacity: google.actionEnabled ? 1 : 0.55
                    color: google.tracked ? Theme.fill(0.055)
                                          : Theme.isDark ? Theme.alpha("white", 0.06) : "white"
                    border.width: 0.75
                    border.color: Theme.fill(google.tracked ? 0.18 : 0.12)

                    Behavior on color {
                        ColorAnimation {
                            duration: 120
                            easing.type: Easing.OutQuad
                        }
                    }

                    Row {
                        anchors.centerIn: parent
                        spacing: 6

                        PlainText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTrId("G")
                            font: Theme.font(13.5, Font.Bold)
                            color: Theme.accentBlue
                        }
                        PlainText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTrId("Google")
                            font: Theme.font(12.5, Font.Medium)
                        }
                    }
                }
            }
        }

        RowLayout {
            objectName: "browserWaitRow"
            visible: panel.signIn.isAwaitingBrowser
            Layout.fillWidth: true
            spacing: 8

            PlainText {
                Layout.fillWidth: true
                text: qsTrId("auth.waitingForBrowser")
                font: Theme.font(11)
                color: Theme.secondary
                wrapMode: Text.Wrap
            }
            PopoverButton {
                id: cancelBrowser

                objectName: "cancelBrowserButton"
                implicitWidth: cancelText.implicitWidth
                implicitHeight: cancelText.implicitHeight
                focusRadius: 3
                accessibleName: qsTrId("auth.cancelBrowser")
                onActivated: panel.signIn.cancelBrowserSignIn()

                PlainText {
                    id: cancelText

                    text: qsTrId("auth.cancelBrowser")
                    font: Theme.font(11, Font.Medium)
                    color: Theme.accentBlue
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Hairline {
                Layout.fillWidth: true
            }
            PlainText {
                text: qsTrId("auth.orEmail")
                font: Theme.font(10.5)
                color: Theme.tertiary
            }
            Hairline {
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            SignInField {
                id: emailField

                objectName: "emailField"
                Layout.fillWidth: true
                symbol: "envelope"
                placeholder: qsTrId("auth.emailPlaceholder")
                text: panel.signIn.email
                onEdited: text => panel.signIn.email = text
                // On to the password, as Tab goes (the sign-in starts from there).
                onAccepted: passwordField.input.forceActiveFocus(Qt.TabFocusReason)
            }
            SignInField {
                id: passwordField

                objectName: "passwordField"
                Layout.fillWidth: true
                symbol: "lock"
                placeholder: qsTrId("auth.passwordPlaceholder")
                masked: true
                text: panel.signIn.password
                onEdited: text => panel.signIn.password = text
                onAccepted: panel.signIn.continueWithEmail()
            }
        }

        Rectangle {
            objectName: "errorBox"
            visible: panel.signIn.errorText !== ""
            Layout.fillWidth: true
            implicitHeight: errorText.implicitHeight + 14
            radius: 8
            color: Theme.alpha(Theme.recordCrimson, 0.07)

            PlainText {
                id: errorText

                x: 10
                y: 7
                width: parent.width - 20
                text: panel.signIn.errorText
                font: Theme.font(11)
                color: Theme.recordCrimson
                wrapMode: Text.Wrap
            }
        }

        PopoverButton {
            id: continueButton

            objectName: "continueButton"
            Layout.fillWidth: true
            implicitHeight: 36
            popover: panel.popover
            hoverID: "email-submit"
            focusRadius: 9
            actionEnabled: !panel.signIn.isBusy
            accessibleName: qsTrId("auth.continue")
            onActivated: panel.signIn.continueWithEmail()

            Rectangle {
                anchors.fill: parent
                radius: 9
                color: Theme.alpha(Theme.accentBlue, continueButton.tracked ? 0.88 : 1)

                Behavior on color {
                    ColorAnimation {
                        duration: 120
                        easing.type: Easing.OutQuad
                    }
                }

                Spinner {
                    objectName: "continueSpinner"
                    anchors.centerIn: parent
                    visible: panel.signIn.isBusy
                    color: "white"
                }
                PlainText {
                    anchors.centerIn: parent
                    visible: !panel.signIn.isBusy
                    text: qsTrId("auth.continue")
                    font: Theme.font(13, Font.Medium)
                    color: "white"
                }
            }
        }
    }
}
