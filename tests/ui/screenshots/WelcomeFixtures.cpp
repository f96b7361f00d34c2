#include "ScreenshotFixtures.h"
#include "ScreenshotInteraction.h"

#include "support/ScopedEnvironment.h"
#include "ui/rig/WelcomeRig.h"

#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// The rigs' module is linked in statically.
Q_IMPORT_QML_PLUGIN(CorvandleTestingPlugin)

namespace {

using corvandle::test::ScreenshotFixture;
namespace shots = corvandle::test::shots;
using corvandle::ui::testing::WelcomeRig;

const QUrl kWelcomeView(QStringLiteral("qrc:/qt/qml/Corvandle/Views/onboarding/MacWelcomeView.qml"));

QVariantMap show(WelcomeRig& rig)
{
    return {{QStringLiteral("model"), QVariant::fromValue(rig.model())}};
}

// Signs in with the email form as a user would: the form opened, both fields
// typed, Continue.
void signInWithEmail(WelcomeRig& rig)
{
    rig.model()->openEmailForm();
    rig.model()->signIn()->setEmail(QStringLiteral("ada@example.com"));
    rig.model()->signIn()->setPassword(QStringLiteral("secret"));
    rig.model()->signIn()->continueWithEmail();
    rig.runTasks();
    rig.waitUntilIdle();
}

const ScreenshotFixture kSignedOut{QStringLiteral("welcome-signed-out"), kWelcomeView, [](QObject& owner) {
                                       auto* rig = new WelcomeRig(&owner);
                                       rig->make(false);
                                       return show(*rig);
                                   }};

const ScreenshotFixture kEmailFormWithError{QStringLiteral("welcome-email-error"), kWelcomeView, [](QObject& owner) {
                                                auto* rig = new WelcomeRig(&owner);
                                                rig->make(false);
                                                rig->refuseSignIns();
                                                signInWithEmail(*rig);
                                                return show(*rig);
                                            }};

const ScreenshotFixture kSignedInByEmail{QStringLiteral("welcome-signed-in"), kWelcomeView, [](QObject& owner) {
                                             auto* rig = new WelcomeRig(&owner);
                                             rig->make(false);
                                             rig->acceptSignIns();
                                             signInWithEmail(*rig);
                                             return show(*rig);
                                         }};

// Continue with Apple pressed: the browser's page is open, the step waits for it.
const ScreenshotFixture kWaitingForBrowser{QStringLiteral("welcome-browser-wait"), kWelcomeView, [](QObject& owner) {
                                               auto* rig = new WelcomeRig(&owner);
                                               rig->make(false);
                                               rig->model()->signIn()->signInWithApple();
                                               rig->runTasks();
                                               return show(*rig);
                                           }};

const ScreenshotFixture kAllGranted{QStringLiteral("welcome-all-granted"), kWelcomeView, [](QObject& owner) {
                                        auto* rig = new WelcomeRig(&owner);
                                        rig->make(true);
                                        rig->grantEverything();
                                        return show(*rig);
                                    }};

// Open Settings of the system audio pressed on a desktop without sound
// settings: the row says what to open instead.
const ScreenshotFixture kNoSoundSettings{
    QStringLiteral("welcome-no-sound-settings"), kWelcomeView, [](QObject& owner) {
        auto* rig = new WelcomeRig(&owner);
        rig->make(true);
        const QTemporaryDir noPrograms;
        const corvandle::test::ScopedEnvironment path("PATH", QFile::encodeName(noPrograms.path()));
        rig->model()->openSystemAudioSettings();
        return show(*rig);
    }};

// The page drawn tall enough to show every step, the where-to-find step
// included, without scrolling.
const ScreenshotFixture kWholePage{QStringLiteral("welcome-whole-page"), kWelcomeView, [](QObject& owner) {
                                       auto* rig = new WelcomeRig(&owner);
                                       rig->make(true);
                                       QVariantMap properties = show(*rig);
                                       properties.insert(QStringLiteral("height"), 760);
                                       return properties;
                                   }};

// By keyboard: the first Tab lands on the step the user is at (here Apple),
// with its focus ring.
const ScreenshotFixture kFirstTab{QStringLiteral("welcome-focus-first-tab"), kWelcomeView,
                                  [](QObject& owner) {
                                      auto* rig = new WelcomeRig(&owner);
                                      rig->make(false);
                                      return show(*rig);
                                  },
                                  [](QQuickWindow& window) {
                                      window.contentItem()->childItems().first()->forceActiveFocus();
                                      shots::pressKey(window, Qt::Key_Tab);
                                  }};

// A browser sign-in waits: Apple and Google look locked, Tab reached Cancel.
const ScreenshotFixture kBrowserWaitFocus{QStringLiteral("welcome-browser-wait-focus"), kWelcomeView,
                                          [](QObject& owner) {
                                              auto* rig = new WelcomeRig(&owner);
                                              rig->make(false);
                                              rig->model()->signIn()->signInWithApple();
                                              rig->runTasks();
                                              return show(*rig);
                                          },
                                          [](QQuickWindow& window) {
                                              shots::focusByTab(shots::item(window, "cancelBrowserButton"));
                                          }};

// The switch at the foot of the permissions step, scrolled into view by Tab.
const ScreenshotFixture kSwitchFocus{
    QStringLiteral("welcome-focus-switch"), kWelcomeView,
    [](QObject& owner) {
        auto* rig = new WelcomeRig(&owner);
        rig->make(false);
        rig->model()->openEmailForm();
        return show(*rig);
    },
    [](QQuickWindow& window) { shots::focusByTab(shots::item(window, "launchAtLoginSwitch")); }};

// No tray on this desktop: the page tells how to open the program instead.
const ScreenshotFixture kNoTray{QStringLiteral("welcome-no-tray"), kWelcomeView, [](QObject& owner) {
                                    auto* rig = new WelcomeRig(&owner);
                                    rig->make(true);
                                    rig->setTrayIconShown(false);
                                    QVariantMap properties = show(*rig);
                                    properties.insert(QStringLiteral("height"), 760);
                                    return properties;
                                }};

} // namespace
