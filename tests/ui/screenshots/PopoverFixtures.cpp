// The popover's frame, sign-in panel, record card and live card, each state
// on the real coordinator over fakes of the services' doors.

#include "ScreenshotFixtures.h"
#include "ScreenshotInteraction.h"

#include "account/MacAuthError.h"
#include "support/AwaitTask.h"
#include "support/WaitUntil.h"
#include "ui/rig/PopoverRig.h"

namespace corvandle::test {
namespace {

// The bare popover view, used by most fixtures below.
const QUrl kPopover(QStringLiteral("qrc:/qt/qml/Corvandle/Views/popover/PopoverView.qml"));
// A host that shows the popover with its menu, for the two menu shots.
const QUrl kPopoverWithMenu(QStringLiteral("qrc:/qt/qml/Corvandle/Screenshots/PopoverWithMenu.qml"));

// Long enough to wrap over several lines under the sign-in fields.
const QString kLongSignInError = QStringLiteral(
    "The service could not verify this account right now because too many sign-in attempts came from this "
    "network. Wait a few minutes, then try again.");

using Script = std::function<void(PopoverRig&)>;

// A popover over a rig with `setup`'s account, set up by `script`.
ScreenshotFixture::SetUp popover(const CoordinatorOnFakes::Setup& setup, Script script = {})
{
    // setup and script are captured by value, so the set-up can run later; each run builds a new
    // PopoverRig owned by owner.
    return [=](QObject& owner) {
        auto* rig = new PopoverRig(&owner);
        rig->build(setup);
        if (script)
            script(*rig);
        return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(rig->popover())}};
    };
}

// A popover over a rig with the account signed in or out, set up by `script`.
ScreenshotFixture::SetUp popover(bool signedIn, bool withTeams, Script script = {})
{
    // Signed in and teams become the rig's setup through rigSetup.
    return popover(rigSetup(signedIn, withTeams), std::move(script));
}

void typeCredentials(PopoverRig& rig)
{
    // The fields are filled without pressing Continue, so nothing reaches the server.
    rig.popover()->signIn()->setEmail(QStringLiteral("ada@example.com"));
    rig.popover()->signIn()->setPassword(QStringLiteral("secret-password"));
}

void chooseDesignWithFolder(PopoverRig& rig)
{
    app::CorvandleMacCoordinator& coordinator = rig.rig().coordinator();
    // Choosing team t1 loads its folders later; the run waits for them and aborts through qFatal
    // if none arrive, then selects the folder with id f2.
    coordinator.setSelectedDestination(library::MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    if (!waitUntil([&] { return !coordinator.teamFolders().isEmpty(); }))
        qFatal("the team's folders did not arrive");
    coordinator.setSelectedTeamFolderID(QStringLiteral("f2"));
}

// A recording 12:34 in, with both levels moving and `notes` notes (every third a bookmark).
Script recording(int notes, bool microphone = true, bool paused = false)
{
    // The first tick brings the clock to 754.3 s, that is 12:34; each note adds 31 s, so five
    // notes end at 909.3 s.
    return [=](PopoverRig& rig) {
        CoordinatorOnFakes& parts = rig.rig();
        parts.coordinator().setCaptureMicrophone(microphone);
        parts.startRecording(QStringLiteral("Weekly design review"));
        parts.tick(754.3, 0.42f, 0.68f);
        const QStringList texts{QStringLiteral("Agreed on the new onboarding flow"),
                                QStringLiteral("Ship the beta to the first twenty customers next week, then collect "
                                               "their feedback in one shared document"),
                                QString(), QStringLiteral("Budget review moves to Thursday"),
                                QStringLiteral("Follow up with legal")};
        for (int i = 0; i < notes; ++i) {
            parts.tick(31.0, 0.42f, 0.68f);
            // The texts cycle by i % 5 and only index 2 is empty: five notes give note, note,
            // bookmark, note, note.
            if (texts[i % texts.size()].isEmpty())
                parts.coordinator().addBookmark();
            else
                parts.coordinator().addLiveNote(texts[i % texts.size()]);
        }
        if (paused)
            parts.coordinator().togglePause();
        // The input is emptied last, so the live card shows no draft.
        rig.popover()->recorder()->liveCard()->setNoteInput(QString());
    };
}

const ScreenshotFixture kSignedOut{QStringLiteral("popover-signed-out"), kPopover, popover(false, false)};

const ScreenshotFixture kSignedOutError{
    QStringLiteral("popover-signed-out-error"), kPopover, popover(false, false, [](PopoverRig& rig) {
        typeCredentials(rig);
        // The failure is set straight on the auth service, so the long error shows under the typed
        // credentials without a request being sent.
        rig.rig().coordinator().authService().resetAfterFailure(account::MacAuthError::serverError(kLongSignInError));
    })};

const ScreenshotFixture kSignedOutBusy{
    QStringLiteral("popover-signed-out-busy"), kPopover, popover(false, false, [](PopoverRig& rig) {
        typeCredentials(rig);
        // The sign-in is held at the server, so Continue leaves it in flight; the run aborts
        // unless exactly one request is held.
        rig.holdSignIns();
        rig.popover()->signIn()->continueWithEmail();
        if (!waitUntil([&] { return rig.rig().server.heldCount() == 1; }))
            qFatal("the sign-in did not start");
    })};

const ScreenshotFixture kMenuSignedOut{QStringLiteral("popover-menu-signed-out"), kPopoverWithMenu,
                                       popover(false, false)};

const ScreenshotFixture kMenuSignedIn{QStringLiteral("popover-menu-signed-in"), kPopoverWithMenu,
                                      popover(true, false)};

const ScreenshotFixture kRecordCard{QStringLiteral("popover-record-card"), kPopover, popover(true, false)};

const ScreenshotFixture kRecordCardTeam{QStringLiteral("popover-record-card-team-folder"), kPopover,
                                        popover(true, true, chooseDesignWithFolder)};

const ScreenshotFixture kRecordCardChipsOff{
    QStringLiteral("popover-record-card-chips-off"), kPopover, popover(true, false, [](PopoverRig& rig) {
        rig.rig().coordinator().setCaptureSystemAudio(false);
        rig.rig().coordinator().setCaptureMicrophone(false);
    })};

const ScreenshotFixture kRecordCardError{
    QStringLiteral("popover-record-card-error"), kPopover, popover(true, false, [](PopoverRig& rig) {
        rig.popover()->recorder()->recordCard()->setCustomTitle(QStringLiteral("Quarterly planning"));
        // The recorder's error is the capture engine's own system audio warning, shown under a
        // custom title.
        rig.rig().coordinator().setRecorderErrorMessage(audio::MacAudioCaptureEngine::kSystemAudioWarning);
    })};

const ScreenshotFixture kPreferences{
    QStringLiteral("popover-preferences"), kPopover, popover(true, false, [](PopoverRig& rig) {
        rig.popover()->triggerMenuAction(ui::PopoverModel::MenuAction::OpenPreferences);
    })};

// A screen shorter than the preferences (1280 x 800 at scale 2 less a panel):
// the window keeps to it, the page scrolls under the header, and Tab has
// brought the last control into view.
const ScreenshotFixture kPreferencesShortScreen{
    QStringLiteral("popover-preferences-short-screen"), kPopover,
    [](QObject& owner) {
        // The popover set-up is built and called at once on owner, then maximumHeight is added:
        // 800 at scale 2 is 400, and 360 leaves 40 for the panel.
        QVariantMap properties = popover(true, false, [](PopoverRig& rig) {
            rig.popover()->triggerMenuAction(ui::PopoverModel::MenuAction::OpenPreferences);
        })(owner);
        properties.insert(QStringLiteral("maximumHeight"), 360);
        return properties;
    },
    [](QQuickWindow& window) { shots::focusByTab(shots::item(window, "updateButton")); }};

// Menus of the record card and the preferences, opened by a click: twenty
// folders with the last one chosen, twenty teams with the last one chosen, and
// microphones with long names while the short system default is chosen.

void chooseLastTeam(PopoverRig& rig)
{
    app::CorvandleMacCoordinator& coordinator = rig.rig().coordinator();
    const auto& teams = coordinator.authService().teams();
    // teams.last() needs at least one team, which rigSetup's teams supply.
    coordinator.setSelectedDestination(library::MacSyncDestination::team(teams.last().id, teams.last().name));
}

void chooseLastFolder(PopoverRig& rig)
{
    app::CorvandleMacCoordinator& coordinator = rig.rig().coordinator();
    coordinator.setSelectedDestination(library::MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    if (!waitUntil([&] { return !coordinator.teamFolders().isEmpty(); }))
        qFatal("the team's folders did not arrive");
    // As in chooseDesignWithFolder, the folders must arrive first; here the last of them is
    // chosen.
    coordinator.setSelectedTeamFolderID(coordinator.teamFolders().last().id);
}

void preferencesWithLongMicrophoneNames(PopoverRig& rig)
{
    // Three microphones with long names; only opening the preferences follows, so the chosen one
    // stays as the rig set it.
    rig.rig().catalog.setListings(
        {audio::InputDeviceListing{3, QStringLiteral("builtin"), QStringLiteral("Built-in Audio Analog Stereo"), 2},
         audio::InputDeviceListing{7, QStringLiteral("brio"),
                                   QStringLiteral("Logitech BRIO 4K Stream Edition Webcam Microphone"), 1},
         audio::InputDeviceListing{9, QStringLiteral("jabra"),
                                   QStringLiteral("Jabra Evolve2 65 Bluetooth Headset (Hands-Free)"), 1}});
    rig.popover()->triggerMenuAction(ui::PopoverModel::MenuAction::OpenPreferences);
}

ScreenshotFixture::Interact clickOn(const char* objectName)
{
    // The item is found by its objectName at interaction time, after the window is shown.
    return [objectName](QQuickWindow& window) { shots::click(window, shots::item(window, objectName)); };
}

const ScreenshotFixture kFolderMenu{QStringLiteral("popover-folder-menu"), kPopover,
                                    popover(rigSetup(true, true, 20), chooseLastFolder), clickOn("folderPicker")};
const ScreenshotFixture kDestinationMenu{QStringLiteral("popover-destination-menu"), kPopover,
                                         popover(rigSetup(true, true, 2, 20), chooseLastTeam),
                                         clickOn("destinationButton")};
const ScreenshotFixture kMicrophoneMenu{QStringLiteral("popover-microphone-menu"), kPopover,
                                        popover(true, false, preferencesWithLongMicrophoneNames),
                                        clickOn("microphonePicker")};

// The account menu button's tooltip, once the pointer has rested on it.
const ScreenshotFixture kMenuTooltip{
    QStringLiteral("popover-menu-tooltip"), kPopover, popover(true, false),
    [](QQuickWindow& window) { shots::hover(window, shots::item(window, "menuButton"), 1500); }};

// The keyboard focus, given by Tab, on Start, on the account menu button and
// on a switch.
const ScreenshotFixture kFocusStart{
    QStringLiteral("popover-focus-start"), kPopover, popover(true, false),
    [](QQuickWindow& window) { shots::focusByTab(shots::item(window, "startButton")); }};
const ScreenshotFixture kFocusMenuButton{
    QStringLiteral("popover-focus-menu-button"), kPopover, popover(false, false),
    [](QQuickWindow& window) { shots::focusByTab(shots::item(window, "menuButton")); }};
const ScreenshotFixture kFocusSwitch{
    QStringLiteral("popover-focus-switch"), kPopover, popover(true, false, [](PopoverRig& rig) {
        rig.popover()->triggerMenuAction(ui::PopoverModel::MenuAction::OpenPreferences);
    }),
    [](QQuickWindow& window) {
        // The switch row exposes its focusable control through a control property; a null aborts
        // the run.
        auto* control = shots::item(window, "launchAtLogin").property("control").value<QQuickItem*>();
        if (!control)
            qFatal("screenshot fixture: the switch row has no control");
        shots::focusByTab(*control);
    }};

// No notes: only the first tick, at 12:34.
const ScreenshotFixture kLiveCard{QStringLiteral("popover-live-card"), kPopover, popover(true, false, recording(0))};
const ScreenshotFixture kLiveCardTwoNotes{QStringLiteral("popover-live-card-2-notes"), kPopover,
                                         popover(true, false, recording(2))};
const ScreenshotFixture kLiveCardFiveNotes{QStringLiteral("popover-live-card-5-notes"), kPopover,
                                          popover(true, false, recording(5))};
const ScreenshotFixture kLiveCardPaused{QStringLiteral("popover-live-card-paused"), kPopover,
                                        popover(true, false, recording(2, true, true))};
// The microphone is off before the recording starts, so only system audio is captured.
const ScreenshotFixture kLiveCardMicrophoneOff{QStringLiteral("popover-live-card-mic-off"), kPopover,
                                               popover(true, false, recording(0, false))};

} // namespace
} // namespace corvandle::test
