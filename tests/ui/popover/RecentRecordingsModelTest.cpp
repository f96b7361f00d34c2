// The recent list's view model on the coordinator's library (a library file
// written before it opens, a fake delivery), without a window.

#include "support/ManualDelays.h"
#include "support/AwaitTask.h"
#include "support/CoordinatorOnFakes.h"
#include "support/WaitUntil.h"
#include "ui/popover/RecentRecordingsModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvandle::ui {
namespace {

using library::MacLiveNote;
using library::MacRecordingItem;
using library::MacSyncDestination;
using library::MacSyncState;
using test::CoordinatorOnFakes;
using test::recordingItem;
using Badge = RecentRowBadge;

// Team destination used for the team rows and for the web-page and delivery checks.
const MacSyncDestination kTeam = MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Sales"));

MacLiveNote note(double seconds, const QString& text)
{
    // A fixed time, so notes built with the same seconds and text differ only in id.
    return MacLiveNote{QUuid::createUuid(), seconds, text, QDateTime(QDate(2025, 3, 10), QTime(8, 1), Qt::UTC)};
}

QList<MacRecordingItem> items(int count, MacSyncState state = MacSyncState::synced)
{
    QList<MacRecordingItem> list;
    for (int i = 0; i < count; ++i)
        list.append(recordingItem(QStringLiteral("Recording %1").arg(i + 1), state));
    return list;
}

// Rows as the user sees them, for one row: the facts and the view state together.
TEST(RecentRowFacts, ButtonsAndBadgePerStateDestinationAndPointer)
{
    // Over sets only the hovered id, and Expanded sets only the expanded id.
    enum Pointer { Away, Over, Expanded };
    // The rules the rows below check. A badge shows only with no pointer on the row and only for a
    // state that is neither stale nor failed. Pointer on the row shows actions. The web page needs
    // a synced team row. Re-sync shows for synced rows under the pointer, and for failed or stale
    // rows always.
    const struct {
        MacSyncState state;
        bool team;
        Pointer pointer;
        bool deliveryRunning;
        bool actions;
        bool openWebPage;
        bool resync;
        Badge badge;
    } cases[] = {
        {MacSyncState::pending, false, Away, true, false, false, false, Badge::Pending},
        {MacSyncState::pending, false, Over, true, true, false, false, Badge::None},
        {MacSyncState::transcribing, false, Away, false, false, false, false, Badge::Transcribing},
        {MacSyncState::syncing, true, Away, true, false, false, false, Badge::Syncing},
        {MacSyncState::syncing, true, Over, true, true, false, false, Badge::None},
        {MacSyncState::synced, false, Away, false, false, false, false, Badge::Synced},
        {MacSyncState::synced, false, Over, false, true, false, true, Badge::None},
        {MacSyncState::synced, true, Over, false, true, true, true, Badge::None},
        {MacSyncState::synced, true, Expanded, false, true, true, true, Badge::None},
        {MacSyncState::failed, true, Away, false, true, false, true, Badge::None},
        {MacSyncState::failed, false, Over, false, true, false, true, Badge::None},
        // Left unfinished by an earlier run: offered re-sync without hovering.
        {MacSyncState::pending, false, Away, false, true, false, true, Badge::None},
        {MacSyncState::syncing, true, Away, false, true, false, true, Badge::None},
    };
    for (const auto& c : cases) {
        MacRecordingItem item = recordingItem(QStringLiteral("Call"), c.state, 65.0,
                                              c.team ? kTeam : MacSyncDestination::personalICloud());
        // Every row gets a note, so each has details and expanding is possible.
        item.liveNotes = {note(3, QStringLiteral("Start"))};
        RecentListViewState state;
        if (c.pointer == Over)
            state.hoveredRecordingID = item.id();
        if (c.pointer == Expanded)
            state.expandedRecordingID = item.id();
        const RecentRowFacts facts = recentRowFacts(item, state, c.deliveryRunning);
        // Builds a name from the state, the destination, the pointer and delivery, so a failure
        // names its row.
        const std::string name = library::rawValue(c.state).toStdString() + (c.team ? " team" : " personal")
            + " pointer " + std::to_string(c.pointer) + (c.deliveryRunning ? " running" : "");
        EXPECT_EQ(facts.showsActions, c.actions) << name;
        EXPECT_EQ(facts.showsOpenWebPage, c.openWebPage) << name;
        EXPECT_EQ(facts.showsResync, c.resync) << name;
        EXPECT_EQ(facts.badge, c.badge) << name;
        // Stale is worked out rather than listed: pending or syncing with no delivery running.
        EXPECT_EQ(facts.stale, (c.state == MacSyncState::pending || c.state == MacSyncState::syncing) && !c.deliveryRunning) << name;
    }
}

TEST(RecentRowFacts, DetailsAndErrorText)
{
    const struct {
        const char* name;
        std::optional<QString> transcript;
        int notes;
        bool hasDetails;
    } details[] = {
        {"nothing", std::nullopt, 0, false},
        {"empty transcript", QString(), 0, false},
        {"blank transcript", QStringLiteral("   "), 0, true},
        {"transcript", QStringLiteral("Hi"), 0, true},
        {"one note", std::nullopt, 1, true},
    };
    for (const auto& c : details) {
        MacRecordingItem item = recordingItem(QStringLiteral("Call"), MacSyncState::synced);
        item.transcript = c.transcript;
        for (int i = 0; i < c.notes; ++i)
            item.liveNotes.append(note(i, QString()));
        EXPECT_EQ(recentRowFacts(item, {}, false).hasDetails, c.hasDetails) << c.name;
    }

    MacRecordingItem failed = recordingItem(QStringLiteral("Call"), MacSyncState::failed);
    // Failed with no message shows no error text.
    EXPECT_EQ(recentRowFacts(failed, {}, false).errorText, QString()) << "failed without a message";
    failed.syncErrorMessage = QStringLiteral("Sign in to iCloud first.");
    EXPECT_EQ(recentRowFacts(failed, {}, false).errorText, QStringLiteral("Sign in to iCloud first."));
    MacRecordingItem synced = failed;
    synced.syncState = MacSyncState::synced;
    // A message on a row that is not failed is never shown.
    EXPECT_EQ(recentRowFacts(synced, {}, false).errorText, QString()) << "only a failed row shows its message";
}

// Holds the rig through a pointer, so a test can build a new one for each case.
class RecentRecordingsModelTest : public testing::Test {
protected:
    // `scheduler`: none, the event loop runs the coordinator's tasks (its start-up job among them).
    void open(const QList<MacRecordingItem>& libraryItems, app::MainThreadScheduler* scheduler = nullptr)
    {
        // One rig at a time: each points the process's folders and settings at its own.
        m_model.reset();
        // The model goes first, since it was built on the old rig's library.
        m_rig.reset();
        m_rig = std::make_unique<CoordinatorOnFakes>();
        CoordinatorOnFakes::Setup setup;
        setup.library = libraryItems;
        setup.scheduler = scheduler;
        m_rig->make(setup);
        // The model gets the manual delays, so the copy mark's timers run only when a test runs
        // them.
        m_model = std::make_unique<RecentRecordingsModel>(library(), m_delays);
    }

    library::MacSyncCoordinator& library() const { return m_rig->coordinator().syncCoordinator(); }

    // Reads one role of one row through the model's public data interface.
    QVariant role(int row, RecentRecordingsModel::Role role) const { return m_model->data(m_model->index(row), role); }
    QString idAt(int row) const { return role(row, RecentRecordingsModel::RecordingIDRole).toString(); }

    // Holds the delayed callbacks the model schedules until runNext runs them in order.
    test::ManualDelays m_delays;
    test::ManualScheduler m_scheduler; // outlives the rig
    std::unique_ptr<CoordinatorOnFakes> m_rig;
    std::unique_ptr<RecentRecordingsModel> m_model;
    const QList<test::FakeDesktopActions::Call>& desktopCalls() const { return m_rig->desktopActions->calls; }
};

TEST_F(RecentRecordingsModelTest, ShowsTheSixNewestAndScrollsFromFourRows)
{
    const struct {
        int recordings;
        int rows;
        bool scrolls;
    } cases[] = {{0, 0, false}, {3, 3, false}, {4, 4, true}, {6, 6, true}, {10, 6, true}};
    for (const auto& c : cases) {
        const QList<MacRecordingItem> library = items(c.recordings);
        open(library);
        EXPECT_EQ(m_model->totalCount(), c.recordings);
        EXPECT_EQ(m_model->rowCount(), c.rows) << c.recordings;
        EXPECT_EQ(m_model->scrolls(), c.scrolls) << c.recordings;
        for (int row = 0; row < c.rows; ++row)
            EXPECT_EQ(m_model->recordingAt(row).id(), library.at(row).id()) << "newest first";
        // Each case tears down before the next one opens.
        m_model.reset();
        m_rig.reset();
    }
}

TEST_F(RecentRecordingsModelTest, SubtitleTellsLengthDestinationFolderAndNotes)
{
    // 65 s shows as "01:05", 3725.9 s as "1:02:05" with the fraction dropped, and 0.4 s as
    // "00:00".
    MacRecordingItem personal = recordingItem(QStringLiteral("Standup"), MacSyncState::pending, 65.0);
    MacRecordingItem team = recordingItem(QStringLiteral("Review"), MacSyncState::synced, 3725.9, kTeam);
    team.folderName = QStringLiteral("Q3");
    team.liveNotes = {note(1, QStringLiteral("a")), note(2, QStringLiteral("b"))};
    MacRecordingItem emptyFolder = recordingItem(QStringLiteral("Sync"), MacSyncState::synced, 0.4, kTeam);
    // A team row with an empty folder name shows no folder text, the same as a personal row.
    emptyFolder.folderName = QString();
    open({personal, team, emptyFolder});

    const struct {
        const char* duration;
        const char* destination;
        const char* folder;
        const char* notes;
    } expected[] = {
        {"01:05", "My Library", "", ""},
        {"1:02:05", "Sales", "/ Q3", "· 2 notes"},
        {"00:00", "Sales", "", ""},
    };
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(role(row, RecentRecordingsModel::DurationTextRole).toString(), expected[row].duration);
        EXPECT_EQ(role(row, RecentRecordingsModel::DestinationTextRole).toString(), expected[row].destination);
        EXPECT_EQ(role(row, RecentRecordingsModel::FolderTextRole).toString(), expected[row].folder);
        EXPECT_EQ(role(row, RecentRecordingsModel::NotesTextRole).toString(), expected[row].notes);
    }
}

TEST_F(RecentRecordingsModelTest, DetailsShowTheFirstThreeNotesWithBookmarksNamed)
{
    MacRecordingItem item = recordingItem(QStringLiteral("Call"), MacSyncState::synced);
    item.transcript = QStringLiteral("  Hello there  ");
    item.liveNotes = {note(75.9, QStringLiteral(" Hello ")), note(3725, QStringLiteral(" \n")),
                      note(4000, QStringLiteral("Third")), note(4100, QStringLiteral("Fourth"))};
    open({item});

    // The transcript is passed on untrimmed.
    EXPECT_EQ(role(0, RecentRecordingsModel::TranscriptRole).toString(), QStringLiteral("  Hello there  "));
    const QVariantList notes = role(0, RecentRecordingsModel::NotesRole).toList();
    // Only the first three of four notes show. Text is untrimmed, except that blank text becomes
    // "Bookmark". 75.9 s gives "01:15" and 4000 s gives "1:06:40".
    const QList<QVariantMap> expected{
        {{"time", "01:15"}, {"text", " Hello "}},
        {{"time", "1:02:05"}, {"text", "Bookmark"}},
        {{"time", "1:06:40"}, {"text", "Third"}},
    };
    ASSERT_EQ(notes.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(notes.at(i).toMap(), expected.at(i)) << i;
}

TEST_F(RecentRecordingsModelTest, OneRowExpandsAtATimeAndOnlyWithDetails)
{
    QList<MacRecordingItem> library = items(3);
    library[0].liveNotes = {note(1, QStringLiteral("a"))};
    library[1].transcript = QStringLiteral("  ");
    open(library);

    // Row 2 has no transcript and no notes, so it cannot expand.
    m_model->toggleExpansion(idAt(2));
    EXPECT_FALSE(m_model->viewState().expandedRecordingID) << "no transcript and no notes";
    m_model->toggleExpansion(idAt(0));
    EXPECT_TRUE(m_model->factsAt(0).expanded);
    m_model->toggleExpansion(idAt(1));
    EXPECT_FALSE(m_model->factsAt(0).expanded) << "another row collapses the first";
    EXPECT_TRUE(m_model->factsAt(1).expanded) << "a blank transcript counts as details";
    // An expanded row shows its actions without hovering.
    EXPECT_TRUE(m_model->factsAt(1).showsActions);
    m_model->toggleExpansion(idAt(1));
    EXPECT_FALSE(m_model->viewState().expandedRecordingID);
}

TEST_F(RecentRecordingsModelTest, LeavingAnyRowClearsTheHoveredRow)
{
    open(items(2));
    QSignalSpy changes(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->hoverEntered(idAt(0));
    // Entering a second row moves the hover away from the first. The hovered row's badge is
    // hidden.
    m_model->hoverEntered(idAt(1));
    EXPECT_FALSE(m_model->factsAt(0).hovered);
    EXPECT_TRUE(m_model->factsAt(1).hovered);
    EXPECT_EQ(m_model->factsAt(1).badge, Badge::None);
    // Leaving takes no id and clears whichever row is hovered.
    m_model->hoverLeft();
    EXPECT_FALSE(m_model->viewState().hoveredRecordingID);
    EXPECT_EQ(m_model->factsAt(1).badge, Badge::Synced);
    // Three hover calls, three dataChanged signals.
    EXPECT_EQ(changes.size(), 3);
}

TEST_F(RecentRecordingsModelTest, CopiedMarkMovesToALaterCopyAndKeepsItsOwnTime)
{
    QList<MacRecordingItem> library = items(2);
    library[0].liveNotes = {note(1, QStringLiteral("a"))};
    library[1].liveNotes = {note(1, QStringLiteral("b"))};
    open(library);

    m_model->copyNotes(idAt(0));
    EXPECT_TRUE(role(0, RecentRecordingsModel::CopiedRole).toBool());
    // One copy schedules exactly one 1.5 s delay to clear the mark.
    ASSERT_EQ(m_delays.pending().size(), 1u);
    EXPECT_EQ(m_delays.pending().front().delay, std::chrono::milliseconds(1500));

    // A later copy moves the mark at once and schedules its own delay.
    m_model->copyNotes(idAt(1));
    EXPECT_FALSE(role(0, RecentRecordingsModel::CopiedRole).toBool()) << "the mark moves at once";
    EXPECT_TRUE(role(1, RecentRecordingsModel::CopiedRole).toBool());

    // The first delay must not clear a mark that has since moved to another row.
    ASSERT_TRUE(m_delays.runNext()); // the first copy's 1.5 s
    EXPECT_TRUE(role(1, RecentRecordingsModel::CopiedRole).toBool()) << "the later copy keeps its mark";
    ASSERT_TRUE(m_delays.runNext()); // the second copy's 1.5 s
    EXPECT_FALSE(m_model->viewState().copiedRecordingID);

    using Call = test::FakeDesktopActions::Call;
    // The clipboard gets each note as "[mm:ss] text".
    const QList<Call> copied{{Call::Kind::SetClipboardText, QStringLiteral("[00:01] a")},
                             {Call::Kind::SetClipboardText, QStringLiteral("[00:01] b")}};
    EXPECT_EQ(desktopCalls(), copied);
}

TEST_F(RecentRecordingsModelTest, ActionsTakeTheRowsRecording)
{
    open({recordingItem(QStringLiteral("Team"), MacSyncState::synced, 10, kTeam)});
    m_model->openTeamWebPage(idAt(0));
    m_model->revealInFinder(idAt(0));
    m_model->openTeamWebPage(QUuid::createUuid().toString(QUuid::WithoutBraces)); // no such row
    using Call = test::FakeDesktopActions::Call;
    // The team page URL is the web app address with the team id. The unknown id made no call.
    const QList<Call> acted{{Call::Kind::OpenUrl, QStringLiteral("https://app.corvandle.test/team/?teamId=t1")},
                            {Call::Kind::OpenFolder, library().audioDirectory()}};
    EXPECT_EQ(desktopCalls(), acted) << "the audio file is not there: its folder opens";
}

TEST_F(RecentRecordingsModelTest, NewRecordingEntersAtTheTopAndRowsKeepTheirIdentity)
{
    open(items(6));
    const QString formerFirst = idAt(0);
    const QString formerLast = idAt(5);
    QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy total(m_model.get(), &RecentRecordingsModel::totalCountChanged);

    // The delivery is held, so the new row stays in delivery while the signals are checked.
    m_rig->delivery->setHolding(true);
    library().addRecording(
        audio::MacCaptureResult{
            m_rig->root.path() + QStringLiteral("/capture.m4a"), 30.0, true, true, {}, {}},
        QStringLiteral("Newest"), MacSyncDestination::personalICloud(), std::nullopt, std::nullopt, {});

    // The change arrives as an insert at row 0 and a removal at row 5, with no reset, so the
    // remaining rows keep their identity.
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 5) << "the oldest row leaves the six";
    EXPECT_EQ(m_model->rowCount(), 6);
    EXPECT_EQ(m_model->totalCount(), 7);
    // At least one signal, because the total may be announced more than once.
    EXPECT_GE(total.size(), 1);
    EXPECT_EQ(idAt(1), formerFirst);
    for (int row = 0; row < 6; ++row)
        EXPECT_NE(idAt(row), formerLast);
    // A recording just made shows its delivery's progress, never the re-sync offer.
    EXPECT_EQ(m_model->factsAt(0).badge, Badge::Pending);
    // Once the delivery is waiting, the row shows Syncing and is not stale, since a delivery runs
    // for it.
    ASSERT_TRUE(test::waitUntil([&] { return m_rig->delivery->waitingCount() == 1; }));
    EXPECT_EQ(m_model->factsAt(0).badge, Badge::Syncing);
    EXPECT_FALSE(m_model->factsAt(0).stale);
    m_rig->delivery->setHolding(false);
    m_rig->delivery->release();
    ASSERT_TRUE(test::waitUntil([&] { return m_model->factsAt(0).badge == Badge::Synced; }));
}

// A recording left pending or syncing when an earlier run ended has no delivery
// in this process until the start-up job resumes it: meanwhile its row offers
// re-sync rather than a delivery that does not run.
TEST_F(RecentRecordingsModelTest, RecordingLeftUnfinishedByAnEarlierRunOffersResync)
{
    // With the manual scheduler, the start-up job does not run, so both rows stay stale until the
    // test runs it.
    open({recordingItem(QStringLiteral("Was syncing"), MacSyncState::syncing, 20, kTeam),
          recordingItem(QStringLiteral("Was pending"), MacSyncState::pending, 20)},
         &m_scheduler);
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(m_model->factsAt(row).stale) << row;
        EXPECT_TRUE(role(row, RecentRecordingsModel::ShowsResyncRole).toBool()) << row;
        EXPECT_TRUE(role(row, RecentRecordingsModel::ShowsActionsRole).toBool()) << "no hovering needed";
    }

    m_rig->delivery->setHolding(true);
    // Re-syncing row 0 starts a held delivery. The re-sync offer goes away while it runs.
    m_model->resync(idAt(0));
    ASSERT_TRUE(test::waitUntil([&] { return m_rig->delivery->waitingCount() == 1; }));
    EXPECT_EQ(m_model->factsAt(0).badge, Badge::Syncing);
    EXPECT_FALSE(role(0, RecentRecordingsModel::ShowsResyncRole).toBool());
    m_model->hoverEntered(idAt(0));
    EXPECT_FALSE(role(0, RecentRecordingsModel::ShowsResyncRole).toBool()) << "not while its delivery runs";
    // A second re-sync while the delivery runs must not start another delivery.
    m_model->resync(idAt(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_rig->delivery->calls().size(), 1) << "a second click starts no second delivery";

    m_rig->delivery->setHolding(false);
    m_rig->delivery->release();
    ASSERT_TRUE(test::waitUntil([&] { return library().recordings().first().syncState == MacSyncState::synced; }));
    // The delivery keeps the row's team.
    EXPECT_EQ(m_rig->delivery->calls().first().teamID, QStringLiteral("t1"));
    EXPECT_TRUE(m_model->factsAt(1).stale) << "the other row still waits for its re-sync";

    m_scheduler.runAll(); // the start-up job: the account has loaded
    ASSERT_TRUE(test::waitUntil([&] { return m_model->factsAt(1).badge == Badge::Synced; }));
    // The start-up job delivers only the row still waiting. The synced row is not sent again, so
    // two calls in all.
    EXPECT_EQ(m_rig->delivery->calls().size(), 2) << "the synced row is not delivered again";
}

} // namespace
} // namespace corvandle::ui
