// The popover's view models without a window: the pure rules as tables, and
// the models on the real coordinator over fakes of the services' doors.

#include "PopoverModel.h"
#include "support/AwaitTask.h"
#include "support/CoordinatorOnFakes.h"
#include "support/WaitUntil.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvandle::ui {
namespace {

using account::MacAccountProfile;
using library::MacLiveNote;
using test::CoordinatorOnFakes;
using test::waitUntil;
using Panel = PopoverModel::Panel;
using MenuAction = PopoverModel::MenuAction;
using MenuEntryKind = PopoverModel::MenuEntryKind;

// The four rows cover every pair of the two flags: signed out always gives the sign-in panel,
// whatever the preference flag says, and signed in gives Preferences only when that flag is set.
TEST(PopoverRouter, PreferencesOnlyWhileSignedIn)
{
    const struct {
        bool showingPreferences;
        bool signedIn;
        Panel expected;
    } cases[] = {
        {false, false, Panel::SignIn},
        {true, false, Panel::SignIn},
        {false, true, Panel::Recorder},
        {true, true, Panel::Preferences},
    };
    // The rows have no name, so both booleans are streamed to show which pair failed.
    for (const auto& c : cases)
        EXPECT_EQ(PopoverModel::choosePanel(c.showingPreferences, c.signedIn), c.expected)
            << c.showingPreferences << c.signedIn;
}

// Flattens a menu into one string per entry, so a whole menu can be checked with one list
// comparison. Dividers become "--". The address row gets an "inert " prefix, which keeps it apart
// from an action with the same title. Destructive actions get a suffix. The switch has no default,
// so a kind not listed here adds no line.
QStringList describe(const QList<PopoverModel::MenuEntry>& entries)
{
    QStringList lines;
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case MenuEntryKind::Divider:
            lines.append(QStringLiteral("--"));
            break;
        case MenuEntryKind::Email:
            lines.append(QStringLiteral("inert ") + entry.title);
            break;
        case MenuEntryKind::Action:
            lines.append(entry.title + (entry.destructive ? QStringLiteral(" (destructive)") : QString()));
            break;
        }
    }
    return lines;
}

TEST(AccountMenu, EntriesFollowTheAccountAndTheAddress)
{
    // The signed-in block comes before the part every menu ends with. With an address, the menu is
    // that address, a divider, these five entries and the last three, which makes the ten entries
    // the later menu test counts.
    const QStringList signedInEntries{"Preferences…", "Refresh Account", "--", "Sign Out (destructive)", "--"};
    const QStringList always{"Setup Guide…", "--", "Quit Corvandle"};
    // The three profiles differ only in the address: present, empty, and absent. The table expects
    // the last two to give the same menu as a profile that has not loaded yet.
    const MacAccountProfile withEmail{QStringLiteral("acc"), QStringLiteral("ada@example.com"), std::nullopt};
    const MacAccountProfile emptyEmail{QStringLiteral("acc"), QString(), std::nullopt};
    const MacAccountProfile noEmail{QStringLiteral("acc"), std::nullopt, std::nullopt};
    const struct {
        const char* name;
        bool signedIn;
        std::optional<MacAccountProfile> profile;
        QStringList expected;
    } cases[] = {
        {"signed out, no profile", false, std::nullopt, always},
        {"signed in with an address", true, withEmail,
         QStringList{"inert ada@example.com", "--"} + signedInEntries + always},
        {"signed in, empty address", true, emptyEmail, signedInEntries + always},
        {"signed in, no address", true, noEmail, signedInEntries + always},
        {"signed in, profile not loaded yet", true, std::nullopt, signedInEntries + always},
    };
    // Each row's name is streamed, so a failure names its case.
    for (const auto& c : cases)
        EXPECT_EQ(describe(PopoverModel::accountMenu(c.signedIn, c.profile)), c.expected) << c.name;
}

TEST(DestinationMenu, PersonalLibraryThenEachTeamInListOrder)
{
    using Kind = RecordCardModel::DestinationKind;
    // With no teams, the menu is just the personal entry.
    const auto alone = RecordCardModel::destinationMenu({});
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(alone[0].kind, Kind::Personal);
    EXPECT_EQ(alone[0].title, QStringLiteral("My Cloud Library"));
    EXPECT_EQ(alone[0].symbol, QStringLiteral("icloud"));

    // The teams are given Sales (t2) first, then Design (t1). The menu keeps that order and does
    // not sort: index 0 is personal, 1 the divider, 2 Sales, 3 Design, so four entries in all.
    const auto withTeams = RecordCardModel::destinationMenu(
        {{QStringLiteral("t2"), QStringLiteral("Sales"), {}, {}}, {QStringLiteral("t1"), QStringLiteral("Design"), {}, {}}});
    ASSERT_EQ(withTeams.size(), 4);
    EXPECT_EQ(withTeams[1].kind, Kind::Divider);
    EXPECT_EQ(withTeams[2].title, QStringLiteral("Team: Sales"));
    EXPECT_EQ(withTeams[2].symbol, QStringLiteral("person.2"));
    // Each team entry carries a destination built from the team's id and name.
    EXPECT_EQ(withTeams[2].destination, library::MacSyncDestination::team(QStringLiteral("t2"), QStringLiteral("Sales")));
    EXPECT_EQ(withTeams[3].title, QStringLiteral("Team: Design"));

    // The chosen destination's entry: by the team's id, whatever name it was stored with.
    using library::MacSyncDestination;
    // The lookup matches teams by id alone. "Design (old name)" still finds index 3, an id not in
    // the menu gives -1, and a menu with only the personal entry gives -1 for any team.
    EXPECT_EQ(RecordCardModel::entryIndex(withTeams, MacSyncDestination::personalICloud()), 0);
    EXPECT_EQ(RecordCardModel::entryIndex(withTeams, MacSyncDestination::team("t1", "Design (old name)")), 3);
    EXPECT_EQ(RecordCardModel::entryIndex(withTeams, MacSyncDestination::team("t9", "Left since")), -1);
    EXPECT_EQ(RecordCardModel::entryIndex(alone, MacSyncDestination::team("t1", "Design")), -1);
}

TEST(RecordCard, StartNeedsATrack)
{
    // Start is allowed when either argument is true and refused only when both are false.
    EXPECT_TRUE(RecordCardModel::canStart(true, true));
    EXPECT_TRUE(RecordCardModel::canStart(true, false));
    EXPECT_TRUE(RecordCardModel::canStart(false, true));
    EXPECT_FALSE(RecordCardModel::canStart(false, false));
}

MacLiveNote note(double seconds, const QString& text)
{
    // The id and time are fresh on each call, so only the seconds and the text can affect a row.
    return MacLiveNote{QUuid::createUuid(), seconds, text, QDateTime::currentDateTimeUtc()};
}

TEST(LiveCard, ListsTheLastThreeNotesInOrder)
{
    QList<MacLiveNote> notes;
    // No notes gives no rows.
    EXPECT_TRUE(LiveCardModel::lastNoteRows(notes).isEmpty());

    notes = {note(5, QStringLiteral("first")), note(65.7, QStringLiteral("second"))};
    // Under an hour the time is mm:ss, with the fraction dropped: 65.7 s shows as "01:05", not
    // "01:06".
    EXPECT_EQ(LiveCardModel::lastNoteRows(notes),
              (QList<LiveCardModel::NoteRow>{{"00:05", "first"}, {"01:05", "second"}}));

    notes << note(70, QString()) << note(3600, QStringLiteral(" \n")) << note(3725, QStringLiteral("fifth"));
    // With five notes, only the last three show, oldest first. Empty or whitespace-only text shows
    // as "Bookmark". From an hour up the time is h:mm:ss: 3600 gives "1:00:00" and 3725 gives
    // "1:02:05".
    EXPECT_EQ(LiveCardModel::lastNoteRows(notes),
              (QList<LiveCardModel::NoteRow>{{"01:10", "Bookmark"}, {"1:00:00", "Bookmark"}, {"1:02:05", "fifth"}}));
}

TEST(LiveCard, MeterBarIsTheLevelsShareWithAStub)
{
    // A NaN level must give the stub width, not a NaN width.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The width is level × area, with the level kept in [0, 1] and the result never below 3. For
    // example, 0.5 × 200 = 100, 1.7 is capped at 200, and -0.2, NaN and an inactive meter all give
    // 3. An area of 2 still gives 3.
    const struct {
        double area;
        double level;
        bool active;
        double expected;
    } cases[] = {
        {200, 0.0, true, 3},   {200, 0.5, true, 100}, {200, 1.0, true, 200}, {200, 0.9, false, 3},
        {200, 1.7, true, 200}, {200, -0.2, true, 3},  {200, nan, true, 3},   {2, 1.0, true, 3},
    };
    // DOUBLE_EQ, because the widths come from multiplying doubles.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LiveCardModel::meterBarWidth(c.area, c.level, c.active), c.expected)
            << c.area << " " << c.level << " " << c.active;
}

// Builds the real coordinator over fakes through CoordinatorOnFakes, then a PopoverModel on that
// coordinator.
class PopoverModelTest : public testing::Test {
protected:
    // The old model is destroyed before the rig is made again, while the coordinator it was built
    // on still exists.
    void make(bool signedIn, QList<CoordinatorOnFakes::Team> teams = {})
    {
        CoordinatorOnFakes::Setup setup;
        setup.signedIn = signedIn;
        // Every setup uses this address, which the menu and sign-in tests expect back.
        setup.account.email = QStringLiteral("ada@example.com");
        setup.account.teams = std::move(teams);
        m_popover.reset();
        m_rig.make(setup);
        m_popover = std::make_unique<PopoverModel>(m_rig.coordinator());
    }
    void makeSignedIn(QList<CoordinatorOnFakes::Team> teams = {}) { make(true, std::move(teams)); }
    // The same order as in make: the model goes before the rig it points into.
    void TearDown() override
    {
        m_popover.reset();
        m_rig.destroy();
    }
    account::MacAccountAuthService& account() { return m_rig.coordinator().authService(); }
    // Both helpers dereference the recorder's card without a check, so they assume the recorder
    // exists.
    RecordCardModel& card() { return *m_popover->recorder()->recordCard(); }
    LiveCardModel& live() { return *m_popover->recorder()->liveCard(); }

    CoordinatorOnFakes m_rig;
    std::unique_ptr<PopoverModel> m_popover;
};

TEST_F(PopoverModelTest, PreferencesComeBackAtTheNextSignInUnlessClosedBySigningOut)
{
    makeSignedIn();
    // The test starts with the preferences open, then signs out in two ways: through the account
    // service directly, and through the menu.
    m_popover->triggerMenuAction(MenuAction::OpenPreferences);
    EXPECT_EQ(m_popover->panel(), Panel::Preferences);

    // The session ends without the menu: the sign-in panel shows, the choice stays.
    account().signOut();
    // The signed-out panel wins over the choice, but the choice itself is kept.
    EXPECT_EQ(m_popover->panel(), Panel::SignIn);
    EXPECT_TRUE(m_popover->showingPreferences());
    test::awaitTask(account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret")));
    ASSERT_TRUE(account().isSignedIn());
    EXPECT_EQ(m_popover->panel(), Panel::Preferences);

    // Signing out from the menu clears the choice, so the next sign-in lands on the recorder.
    m_popover->triggerMenuAction(MenuAction::SignOut);
    EXPECT_FALSE(m_popover->showingPreferences());
    EXPECT_FALSE(account().isSignedIn());
    test::awaitTask(account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret")));
    EXPECT_EQ(m_popover->panel(), Panel::Recorder);
}

TEST_F(PopoverModelTest, PreferencesNeedASignedInUser)
{
    make(false);
    // Signed out, the request is ignored: the flag stays false, not just hidden behind the sign-in
    // panel.
    m_popover->triggerMenuAction(MenuAction::OpenPreferences);
    EXPECT_FALSE(m_popover->showingPreferences());
    EXPECT_EQ(m_popover->panel(), Panel::SignIn);
}

TEST_F(PopoverModelTest, LeavingOneButtonKeepsTheNextOnesHover)
{
    make(false);
    // Hover moves from apple to google. Leaving apple afterwards must not clear google's hover,
    // and only leaving the button that is currently hovered clears it.
    m_popover->trackHoveredButton(QStringLiteral("apple"));
    m_popover->trackHoveredButton(QStringLiteral("google"));
    m_popover->clearHoveredButton(QStringLiteral("apple"));
    EXPECT_EQ(m_popover->hoveredButtonID(), QStringLiteral("google"));
    m_popover->clearHoveredButton(QStringLiteral("google"));
    EXPECT_EQ(m_popover->hoveredButtonID(), QString());
}

TEST_F(PopoverModelTest, MenuFollowsTheSignedInAddress)
{
    makeSignedIn();
    // 10 = address + divider + five signed-in entries + the three that are always there. Signed
    // out, only those three remain.
    ASSERT_EQ(m_popover->menu().size(), 10);
    EXPECT_EQ(m_popover->menu().first().title, QStringLiteral("ada@example.com"));
    account().signOut();
    EXPECT_EQ(m_popover->menu().size(), 3);
}

TEST_F(PopoverModelTest, SetupGuideEntryShowsTheGuide)
{
    make(false);
    int guides = 0;
    PopoverModel::Options options;
    options.showSetupGuide = [&guides] { ++guides; };
    // A model is built again with Options, so that the menu entry calls the given callback; each
    // call increments the counter.
    m_popover = std::make_unique<PopoverModel>(m_rig.coordinator(), std::move(options));
    m_popover->triggerMenuAction(MenuAction::SetupGuide);
    EXPECT_EQ(guides, 1);
}

TEST_F(PopoverModelTest, SignInActionsDoNothingWhileTheAccountIsBusy)
{
    // A status refresh still runs when the user signs out: the account stays busy.
    makeSignedIn();
    // Account loads are held at the fake server, so the refresh started next stays in flight.
    m_rig.holdAccountLoads();
    m_popover->triggerMenuAction(MenuAction::RefreshStatus);
    // Exactly one held request shows the refresh is running before the sign-out, which keeps the
    // account busy.
    ASSERT_TRUE(waitUntil([&] { return m_rig.server.heldCount() == 1; }));
    m_popover->triggerMenuAction(MenuAction::SignOut);
    SignInModel& signIn = *m_popover->signIn();
    ASSERT_TRUE(signIn.isBusy());

    signIn.setEmail(QStringLiteral("ada@example.com"));
    signIn.setPassword(QStringLiteral("secret"));
    // All three ways to sign in are tried while the account is busy. The checks below require that
    // none of them sent a request or opened the browser.
    signIn.continueWithEmail();
    signIn.signInWithApple();
    signIn.signInWithGoogle();
    m_rig.server.releaseHeld();
    // Releasing the held refresh ends the busy state, after which the counts are checked.
    ASSERT_TRUE(waitUntil([&] { return !signIn.isBusy(); }));
    EXPECT_EQ(m_rig.signInRequests(), 0);
    EXPECT_EQ(m_rig.browser->opens, 0);
    EXPECT_FALSE(account().isSignedIn());

    // Once idle they work again. The account's profile is still held, and a
    // sign-in ends only once its profile has loaded.
    signIn.continueWithEmail();
    // Account loads are still held, so the sign-in's request is parked at the server. That is why
    // signing in is waited for only after the release.
    ASSERT_TRUE(m_rig.server.waitForHeld(1));
    EXPECT_EQ(m_rig.signInRequests(), 1);
    m_rig.server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return account().isSignedIn(); }));
}

TEST_F(PopoverModelTest, PasswordIsClearedOnceSignedInAndTheAddressStays)
{
    make(false);
    SignInModel& signIn = *m_popover->signIn();
    // The address is typed with spaces and mixed case. The check at the end expects the field to
    // keep it exactly as typed.
    signIn.setEmail(QStringLiteral(" Ada@Example.com "));
    signIn.setPassword(QStringLiteral("secret"));
    signIn.continueWithEmail();
    // The fields are read when the task starts, after the click was handled.
    signIn.setPassword(QStringLiteral("secret, typed on"));
    ASSERT_TRUE(waitUntil([&] { return account().isSignedIn(); }));
    // Reads the password from the JSON body's AuthParameters. Exactly one request must carry the
    // text typed after the click, which shows the fields were read when the task started.
    const auto withPassword = [](const test::RecordedRequest& request) {
        return request.json().value("AuthParameters").toObject().value("PASSWORD").toString() == "secret, typed on";
    };
    EXPECT_EQ(m_rig.server.requestsMatching(withPassword).size(), 1);
    // Only the password is emptied after a successful sign-in.
    EXPECT_EQ(signIn.password(), QString());
    EXPECT_EQ(signIn.email(), QStringLiteral(" Ada@Example.com "));
}

TEST_F(PopoverModelTest, FolderRowShowsOnceTheChosenTeamsFoldersArrive)
{
    // t1 has two folders and t2 has none. The menu is personal, divider, Design, Sales: four
    // entries.
    makeSignedIn({{QStringLiteral("t1"), QStringLiteral("Design"), {{"f1", "Drafts"}, {"f2", "Reviews"}}},
                  {QStringLiteral("t2"), QStringLiteral("Sales"), {}}});
    ASSERT_EQ(card().destinationMenu().size(), 4);
    EXPECT_FALSE(card().showsFolderRow());

    // A team without folders: no row, also once its (empty) list has arrived.
    EXPECT_EQ(card().destinationIndex(), 0);
    // Index 3 is Sales, the second team in list order.
    card().chooseDestination(3);
    EXPECT_EQ(card().destinationName(), QStringLiteral("Sales"));
    EXPECT_TRUE(card().destinationIsTeam());
    EXPECT_EQ(card().destinationIndex(), 3);
    // Waiting until t2's list has arrived shows the row stays hidden for a list that is empty, not
    // merely one that has not loaded yet.
    ASSERT_TRUE(waitUntil([&] { return account().foldersByTeamID().contains("t2"); }));
    EXPECT_FALSE(card().showsFolderRow());

    // t1's folder request is held, so the row must stay hidden until the list arrives.
    m_rig.holdFolders(QStringLiteral("t1"));
    card().chooseDestination(2);
    ASSERT_TRUE(waitUntil([&] { return m_rig.server.heldCount() == 1; }));
    EXPECT_FALSE(card().showsFolderRow());
    m_rig.server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return card().showsFolderRow(); }));
    // The options are "No folder" followed by the team's folders in order, so option i picks
    // folder i − 1. Index 2 is f2, as the next step checks.
    EXPECT_EQ(card().folderOptions(), (QStringList{"No folder", "Drafts", "Reviews"}));
    EXPECT_EQ(card().folderIndex(), 0);

    card().chooseFolder(2);
    EXPECT_EQ(m_rig.coordinator().selectedTeamFolderID(), QStringLiteral("f2"));
    EXPECT_EQ(card().folderIndex(), 2);
    // The same team again clears the folder.
    card().chooseDestination(2);
    EXPECT_EQ(m_rig.coordinator().selectedTeamFolderID(), std::nullopt);
    EXPECT_EQ(card().folderIndex(), 0);

    // Index 0 is the personal entry. Its name here is "My Library", not the menu title "My Cloud
    // Library".
    card().chooseDestination(0);
    EXPECT_FALSE(card().showsFolderRow());
    EXPECT_EQ(card().destinationName(), QStringLiteral("My Library"));
}

TEST_F(PopoverModelTest, StartTakesTheTitleAsTypedOnlyWithATrack)
{
    makeSignedIn();
    // A whitespace-only title and both track switches toggled. The checks that follow require this
    // to leave no track on.
    card().setCustomTitle(QStringLiteral("   "));
    card().toggleSystemAudio();
    card().toggleMicrophone();
    EXPECT_FALSE(card().startEnabled());
    // Start with no track does nothing, and even the typed title is kept.
    card().start();
    EXPECT_EQ(card().customTitle(), QStringLiteral("   "));

    card().toggleMicrophone();
    EXPECT_TRUE(card().startEnabled());
    // With the microphone back on, start works and clears the title field.
    card().start();
    EXPECT_EQ(card().customTitle(), QString());
    ASSERT_TRUE(waitUntil([&] { return m_rig.coordinator().audioEngine().isRecording(); }));
    // A blank typed title still leads to a non-empty meeting title on the coordinator.
    EXPECT_FALSE(m_rig.coordinator().activeMeetingTitle().trimmed().isEmpty());
    EXPECT_TRUE(m_popover->recorder()->isRecording());
}

TEST_F(PopoverModelTest, LiveCardFollowsTheRecording)
{
    makeSignedIn();
    // The microphone is off before starting, so only the system meter is active.
    m_rig.coordinator().setCaptureMicrophone(false);
    m_rig.startRecording(QStringLiteral("Weekly"));
    // 7.2 s of recording shows as "00:07", with the fraction dropped.
    m_rig.tick(7.2, 0.5f, 0.8f);
    EXPECT_EQ(live().elapsedText(), QStringLiteral("00:07"));
    EXPECT_EQ(live().title(), QStringLiteral("Weekly"));
    EXPECT_TRUE(live().systemMeterActive());
    EXPECT_NEAR(live().systemLevel(), 0.5, 1e-4);
    EXPECT_FALSE(live().microphoneMeterActive());

    // A whitespace-only note is refused: no note is stored and the input is kept.
    live().setNoteInput(QStringLiteral(" \n "));
    live().submitNote();
    EXPECT_EQ(live().noteInput(), QStringLiteral(" \n "));
    EXPECT_TRUE(m_rig.coordinator().liveNotes().isEmpty());
    // An accepted note clears the input and is listed trimmed. The bookmark added right after gets
    // the same 00:07 time.
    live().setNoteInput(QStringLiteral("  decision made  "));
    live().submitNote();
    EXPECT_EQ(live().noteInput(), QString());
    live().addBookmark();
    EXPECT_EQ(live().lastNoteRows(),
              (QList<LiveCardModel::NoteRow>{{"00:07", "decision made"}, {"00:07", "Bookmark"}}));

    live().togglePause();
    EXPECT_TRUE(live().isPaused());
    // While recording, the notes panel can be shown.
    live().showNotesPanel();
    EXPECT_TRUE(m_rig.panel->shown);

    // Stopping files one recording in the library. After that, the same call no longer shows the
    // panel.
    live().stop();
    ASSERT_TRUE(waitUntil([&] { return m_rig.coordinator().syncCoordinator().recordings().size() == 1; }));
    EXPECT_FALSE(m_popover->recorder()->isRecording());
    m_rig.panel->shown = false;
    live().showNotesPanel();
    EXPECT_FALSE(m_rig.panel->shown);
}

TEST_F(PopoverModelTest, CallBannerRecordsThroughTheCoordinatorAndTheRecorderSwitchesToTheLiveCard)
{
    makeSignedIn();
    // A detected call puts up the banner with the application's name.
    m_rig.detectCall(QStringLiteral("us.zoom.xos"));
    DetectedCallBannerModel& banner = *m_popover->callBanner();
    ASSERT_TRUE(banner.shown());
    const QString appName = banner.appName();
    ASSERT_FALSE(appName.isEmpty());

    // Recording from the banner goes through the coordinator. The live card takes the
    // application's name as its title, and the banner hides.
    banner.record();
    ASSERT_TRUE(waitUntil([&] { return m_popover->recorder()->isRecording(); }));
    EXPECT_EQ(live().title(), appName);
    EXPECT_FALSE(banner.shown());
}

TEST_F(PopoverModelTest, ErrorRowShowsTheRecorderMessageUntilClosed)
{
    makeSignedIn();
    // The message passes through unchanged, markup included.
    m_rig.coordinator().setRecorderErrorMessage(QStringLiteral("<b>Microphone</b> unavailable"));
    EXPECT_EQ(m_popover->recorder()->errorMessage(), QStringLiteral("<b>Microphone</b> unavailable"));
    // Dismissing clears the message on the coordinator too, not only in the view.
    m_popover->recorder()->dismissErrorMessage();
    EXPECT_EQ(m_rig.coordinator().recorderErrorMessage(), std::nullopt);
    EXPECT_EQ(m_popover->recorder()->errorMessage(), QString());
}

} // namespace
} // namespace corvandle::ui
