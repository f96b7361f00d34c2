// The onboarding page's model without a window, over the real coordinator on
// fakes: the sign-in rules, the texts chosen by the account's state, and the
// permission actions.

#include "MacWelcomeViewModel.h"
#include "SignInReplies.h"

#include "account/MacAuthError.h"
#include "common/Texts.h"
#include "support/CoordinatorOnFakes.h"
#include "support/FakePrograms.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvandle::ui {
namespace {

using test::CoordinatorOnFakes;
using test::ManualScheduler;

// make() builds the coordinator on fakes with a ManualScheduler, so the model's posted tasks run
// only at scheduler.runAll(), and each finish callback's openMenuBar flag is pushed onto finishes.
// Each test calls make() once before using model. Members are destroyed in reverse order, so the
// model goes before rig and scheduler.
class MacWelcomeViewModelTest : public ::testing::Test {
protected:
    app::CorvandleMacCoordinator& make(bool signedIn, CoordinatorOnFakes::Account account = {})
    {
        CoordinatorOnFakes::Setup setup;
        setup.signedIn = signedIn;
        setup.account = std::move(account);
        setup.scheduler = &scheduler;
        app::CorvandleMacCoordinator& coordinator = rig.make(setup);
        model = std::make_unique<MacWelcomeViewModel>(coordinator, scheduler, [this](bool openMenuBar) {
            finishes.push_back(openMenuBar);
        });
        return coordinator;
    }

    ManualScheduler scheduler;
    CoordinatorOnFakes rig;
    std::unique_ptr<MacWelcomeViewModel> model;
    std::vector<bool> finishes;
};

TEST_F(MacWelcomeViewModelTest, NoSignInStartsWhileTheAccountServiceIsBusy)
{
    app::CorvandleMacCoordinator& coordinator = make(false);
    // The fake server keeps sign-in requests unanswered until releaseHeld, which leaves the
    // service busy for the checks below.
    rig.holdSignIns();
    SignInModel& signIn = *model->signIn();
    signIn.setEmail(QStringLiteral("ada@example.com"));
    signIn.setPassword(QStringLiteral("secret"));

    // Return twice before either task ran: one sign-in.
    signIn.continueWithEmail();
    signIn.continueWithEmail();
    // Both posted tasks run here, yet waitForHeld(1) expects only one request to reach the server.
    scheduler.runAll();
    ASSERT_TRUE(rig.server.waitForHeld(1));
    ASSERT_TRUE(signIn.isBusy());

    // Return, Continue, Apple and Google while it runs: nothing is even posted.
    signIn.continueWithEmail();
    signIn.signInWithApple();
    signIn.signInWithGoogle();
    // Nothing pending shows these are refused before anything is posted.
    EXPECT_EQ(scheduler.pending(), 0u);

    rig.server.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return coordinator.authService().isSignedIn(); }));
    // Still one request at the server after all five attempts.
    EXPECT_EQ(rig.signInRequests(), 1);
}

TEST_F(MacWelcomeViewModelTest, ThePasswordIsClearedOnceSignedInAndTheRowShowsTheEmail)
{
    app::CorvandleMacCoordinator& coordinator = make(false);
    SignInModel& signIn = *model->signIn();
    signIn.setEmail(QStringLiteral("User@Example.com"));
    signIn.setPassword(QStringLiteral("secret"));
    //% "Signed in"
    EXPECT_EQ(model->signedInText(), qtTrId("welcome.signedIn")) << "no profile yet";

    signIn.continueWithEmail();
    scheduler.runAll();
    ASSERT_TRUE(test::waitUntil([&] {
        return coordinator.authService().isSignedIn() && coordinator.authService().profile().has_value();
    }));

    // The email field keeps its text as typed, while the signed-in row shows the profile's email
    // in lower case.
    EXPECT_TRUE(signIn.isSignedIn());
    EXPECT_EQ(signIn.password(), QString());
    EXPECT_EQ(signIn.email(), QStringLiteral("User@Example.com"));
    EXPECT_EQ(model->signedInText(), QStringLiteral("user@example.com"));
}

TEST_F(MacWelcomeViewModelTest, SignedInWithoutAnEmailInTheProfileTheRowSaysSo)
{
    CoordinatorOnFakes::Account account;
    // With no email in the profile the row falls back to the generic signed-in text.
    account.email = std::nullopt;
    app::CorvandleMacCoordinator& coordinator = make(true, account);
    ASSERT_TRUE(coordinator.authService().isSignedIn());
    ASSERT_TRUE(coordinator.authService().profile().has_value());

    EXPECT_EQ(model->signedInText(), qtTrId("welcome.signedIn"));
}

TEST_F(MacWelcomeViewModelTest, AFailedSignInShowsTheAccountsErrorOnlyWhileSignedOut)
{
    app::CorvandleMacCoordinator& coordinator = make(false);
    // The next sign-in is refused, so the service ends up idle and signed out; hence the wait on
    // isBusy rather than on isSignedIn.
    test::scriptRefusedSignIn(rig.server);
    model->signIn()->setEmail(QStringLiteral("ada@example.com"));
    model->signIn()->setPassword(QStringLiteral("wrong"));

    model->signIn()->continueWithEmail();
    scheduler.runAll();
    ASSERT_TRUE(test::waitUntil([&] { return !coordinator.authService().isBusy(); }));

    EXPECT_FALSE(model->signIn()->isSignedIn());
    EXPECT_EQ(model->signInErrorText(), account::MacAuthError::invalidCredentials().description());
    EXPECT_EQ(model->signIn()->password(), QStringLiteral("wrong")) << "the fields keep their text";

    // Signed in after all (another way): the error line goes.
    test::scriptAcceptedSignIn(rig.server);
    model->signIn()->setPassword(QStringLiteral("right"));
    model->signIn()->continueWithEmail();
    scheduler.runAll();
    ASSERT_TRUE(test::waitUntil([&] { return coordinator.authService().isSignedIn(); }));
    EXPECT_EQ(model->signInErrorText(), QString());
}

TEST_F(MacWelcomeViewModelTest, TheMicrophoneRowAsksAndFollowsTheAnswer)
{
    // Set before make() so the model starts from NotDetermined. The request reaches the fake only
    // once runAll has run the posted task, and the answer then arrives asynchronously, hence the
    // wait.
    rig.microphone.setAuthorization(integration::MicrophoneAuthorization::NotDetermined);
    make(true);
    ASSERT_FALSE(model->microphoneAuthorized());

    model->allowMicrophone();
    scheduler.runAll();
    ASSERT_EQ(rig.microphone.requests(), 1);
    rig.microphone.answer(integration::MicrophoneAuthorization::Authorized);

    EXPECT_TRUE(test::waitUntil([&] { return model->microphoneAuthorized(); }));
}

// Only FullAccess after the request counts as authorized; WriteOnly and Denied both leave the row
// unauthorized.
struct CalendarCase {
    const char* name;
    integration::CalendarAuthorization afterRequest;
    bool authorized;
};

class CalendarRowTest : public MacWelcomeViewModelTest, public ::testing::WithParamInterface<CalendarCase> {};

TEST_P(CalendarRowTest, ConnectingAsksForAccessThenRefreshesTheFlags)
{
    rig.calendarStore.authorization = integration::CalendarAuthorization::NotDetermined;
    rig.calendarStore.authorizationAfterRequest = GetParam().afterRequest;
    make(true);
    ASSERT_FALSE(model->calendarAuthorized());

    model->connectCalendar();
    // Running the posted work here lets the single access request and the refreshed flag be
    // checked without waiting.
    scheduler.runAll();

    EXPECT_EQ(rig.calendarStore.accessRequests, 1);
    EXPECT_EQ(model->calendarAuthorized(), GetParam().authorized);
}

// The last argument names each instance by its case, e.g. the suffix WriteOnly.
INSTANTIATE_TEST_SUITE_P(Access, CalendarRowTest,
                         ::testing::Values(CalendarCase{"Full", integration::CalendarAuthorization::FullAccess, true},
                                           CalendarCase{"WriteOnly", integration::CalendarAuthorization::WriteOnly,
                                                        false},
                                           CalendarCase{"Denied", integration::CalendarAuthorization::Denied, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MacWelcomeViewModelTest, TheLaunchAtLoginSwitchGoesToTheSystemService)
{
    app::CorvandleMacCoordinator& coordinator = make(true);
    ASSERT_FALSE(model->launchAtLoginEnabled());

    // The switch changes both the model's flag and the system service's own state.
    model->setLaunchAtLogin(true);
    EXPECT_TRUE(model->launchAtLoginEnabled());
    EXPECT_TRUE(coordinator.systemService().launchAtLoginEnabled());

    model->setLaunchAtLogin(false);
    EXPECT_FALSE(model->launchAtLoginEnabled());
}

// Mended: without the desktop's sound settings, Open Settings of the system
// audio did nothing; now the row's second line says what to open instead.
TEST_F(MacWelcomeViewModelTest, OpenSettingsOfTheSystemAudioSaysWhatToOpenWhenNothingOpens)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    // PATH holds only the empty temporary folder and the desktop is MATE, so no sound settings
    // program can be found until one is installed there.
    const test::ScopedEnvironment path("PATH", QFile::encodeName(bin.path()));
    const test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", QByteArray("MATE"));
    make(true);
    EXPECT_TRUE(model->systemAudioSettingsHelp().isEmpty());

    model->openSystemAudioSettings();
    EXPECT_EQ(model->systemAudioSettingsHelp(),
              QStringLiteral(
                  "No sound settings app found. Open your desktop's sound settings (e.g. pavucontrol)."));

    // Once the fake mate-volume-control is in the folder, opening succeeds and the help line
    // clears. The program is started with --page=output, and its arguments are recorded
    // asynchronously, hence the wait.
    ASSERT_TRUE(test::installFakeProgram(bin.path(), QStringLiteral("mate-volume-control")));
    model->openSystemAudioSettings();
    EXPECT_TRUE(model->systemAudioSettingsHelp().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] {
        return test::fakeProgramArguments(bin.path(), QStringLiteral("mate-volume-control")).has_value();
    }));
    EXPECT_EQ(*test::fakeProgramArguments(bin.path(), QStringLiteral("mate-volume-control")),
              QStringList{QStringLiteral("--page=output")});
}

TEST_F(MacWelcomeViewModelTest, TheFinishButtonAsksForThePopover)
{
    make(false);
    model->finish();
    // finish passes true to the callback; the version text is "v" followed by the system service's
    // version.
    EXPECT_EQ(finishes, std::vector<bool>{true});
    EXPECT_EQ(model->versionText(), QStringLiteral("v") + integration::MacSystemService::appVersion());
}

// The where-to-find step's text in both languages: the tray, not the menu
// bar, and the keys filled in from the record card's hint, not Command keys.
TEST(WhereToFindStep, NamesTheTrayAndTheKeysOfThisDesktopInBothLanguages)
{
    const struct {
        texts::Language language;
        const char* tray;
        const char* menuBar;
    } languages[] = {
        {texts::Language::English, "system tray", "Menu Bar"},
        {texts::Language::SimplifiedChinese, "系统托盘", "菜单栏"},
    };
    // Each pass installs one language's texts and checks that language's words for tray and menu
    // bar in the same body.
    for (const auto& l : languages) {
        ASSERT_TRUE(texts::install(l.language));
        const QString body = qtTrId("welcome.find.body");
        SCOPED_TRACE(body.toStdString());
        EXPECT_TRUE(body.contains(QString::fromUtf8(l.tray)));
        EXPECT_FALSE(body.contains(QString::fromUtf8(l.menuBar)));
        EXPECT_FALSE(body.contains(u'⌘'));
        EXPECT_TRUE(body.contains(QStringLiteral("%1")) && body.contains(QStringLiteral("%2"))) << "room for the keys";
        // The bookmark hint reads the same in both languages.
        EXPECT_EQ(qtTrId("recorder.bookmarkHotkeyHint"), QStringLiteral("Super+Shift+M"));
    }
    // English goes back in, since later tests in this process compare English texts.
    texts::install(texts::Language::English);
}

} // namespace
} // namespace corvandle::ui
