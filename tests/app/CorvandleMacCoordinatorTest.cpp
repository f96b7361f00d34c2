// The coordinator on real services with fakes of their doors
// (support/CoordinatorOnFakes.h); the main-thread tasks through a scheduler
// the test runs by hand.

#include "app/CorvandleMacCoordinator.h"
#include "support/AwaitTask.h"
#include "support/BusyThreadPool.h"
#include "support/CoordinatorOnFakes.h"
#include "support/WaitUntil.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvandle::app {
namespace {

using audio::MacAudioCaptureEngine;
using audio::MacCaptureResult;
using library::MacSyncDestination;
using library::MacUpcomingMeeting;
using namespace corvandle::test;

// The rig's fixed current time, so the meetings and the expected default title agree with what the
// coordinator sees.
const QDateTime& kNow = CoordinatorOnFakes::kNow;
const QString kZoom = QStringLiteral("us.zoom.xos");

// A meeting lasting from kNow to half an hour later; happeningNow decides whether
// chooseRecordingTitle may take its title.
MacUpcomingMeeting meeting(const QString& title, bool happeningNow)
{
    return MacUpcomingMeeting{QStringLiteral("m1"), title, kNow, kNow.addSecs(1800), QStringLiteral("Work"),
                              std::nullopt, happeningNow};
}

TEST(ChooseRecordingTitle, FirstRuleThatApplies)
{
    // A fixed locale keeps the default title's format the same on every machine. The cases trace
    // the order: the custom title after trimming, then the next meeting if it is happening now,
    // then the call's name, then a default from the date and time, "Meeting 03-09 14:05" for kNow.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const struct {
        const char* name;
        QString custom;
        std::optional<MacUpcomingMeeting> next;
        std::optional<QString> call;
        QString expected;
    } cases[] = {
        {"custom title, trimmed", QStringLiteral("  Design review \n"), meeting("Standup", true), "Zoom",
         "Design review"},
        {"blank custom: the meeting now", QStringLiteral(" \n"), meeting("Standup", true), "Zoom", "Standup"},
        {"next meeting not now: the call", QString(), meeting("Later", false), "Zoom", "Zoom"},
        {"nothing: the default title", QString(), std::nullopt, std::nullopt, "Meeting 03-09 14:05"},
        {"meeting not now, no call", QString(), meeting("Later", false), std::nullopt, "Meeting 03-09 14:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseRecordingTitle(c.custom, c.next, c.call, kNow, locale), c.expected) << c.name;
}

class CoordinatorTest : public testing::Test {
protected:
    static integration::HotKeyIdentifier hotKey(quint32 number)
    {
        // A hot key is identified by the system service's signature plus its number; press() and
        // the stale-handler test both build keys this way.
        return {integration::MacSystemService::kHotKeySignature, number};
    }

    // A press of a global hot key, delivered as the platform does.
    void press(quint32 number)
    {
        const integration::HotKeyIdentifier key = hotKey(number);
        ASSERT_TRUE(m_rig.hotKeys.press(key));
        // Lets any part of the handling that was queued as an event run before the test checks the
        // result.
        QCoreApplication::processEvents();
    }

    CorvandleMacCoordinator& make(bool signedIn = true)
    {
        CoordinatorOnFakes::Setup setup;
        setup.signedIn = signedIn;
        setup.scheduler = &m_scheduler;
        // Records how many recordings the library held when the quit was asked, so a test can tell
        // whether the recording was handed on before the application was told to quit.
        setup.quitApplication = [this] {
            ++m_quits;
            m_recordingsAtQuit = items().size();
        };
        CorvandleMacCoordinator& coordinator = m_rig.make(setup);
        // A signed-in account must list teams; the team and folder tests below rely on one.
        if (signedIn) {
            EXPECT_FALSE(coordinator.authService().teams().isEmpty());
        }
        // start(), stop() and items() act on the coordinator made last.
        m_coordinator = &coordinator;
        return coordinator;
    }

    // The user acts on a notification of the call detector (`app`: the call's
    // application, none when the notification carries none).
    void respondToCallNotification(const std::optional<QString>& app)
    {
        // The application travels in the notification's user info under the detector's key;
        // leaving it out tests the fallback title.
        QVariantMap userInfo;
        if (app)
            userInfo.insert(QLatin1String(integration::MacMeetingDetector::kMeetingAppUserInfoKey), *app);
        // Emitted as the notifier's response carrying the detector's start action, so the
        // detector's own handling runs rather than a direct call on the coordinator.
        emit m_rig.notifier.responded(integration::NotificationResponse{
            QStringLiteral("corvandle.mac.detected.1"),
            QLatin1String(integration::MacMeetingDetector::kStartRecordingActionIdentifier), userInfo});
        QCoreApplication::processEvents();
    }

    void start(const QString& title = QString()) { awaitTask(m_coordinator->startRecording(title)); }
    // A stop of a recording long enough to give a result.
    void stop()
    {
        // These two seconds on the rig's clock are what give the recording that length.
        m_rig.clock.advance(2.0);
        awaitTask(m_coordinator->stopRecording());
    }
    const QList<library::MacRecordingItem>& items() const { return m_coordinator->syncCoordinator().recordings(); }

    // A capture that a crash left: the engine's recovery at the start-up job hands it over.
    bool leaveACapture()
    {
        // The file has to exist with its five bytes; recovered holds the result the engine's
        // recovery will hand over, naming this file.
        const QString file = m_rig.root.filePath("left-by-a-crash.m4a");
        QFile left(file);
        // Returns false, failing the caller's assertion, when the file cannot be written in full.
        if (!left.open(QIODevice::WriteOnly) || left.write("audio") != 5)
            return false;
        m_rig.recovered = {MacCaptureResult{file, 5.0, true, true, {}, {}}};
        return true;
    }

    int m_quits = 0;
    qsizetype m_recordingsAtQuit = -1; // the library's rows when the application was last told to quit
    ManualScheduler m_scheduler; // outlives the coordinator
    CoordinatorOnFakes m_rig;
    CorvandleMacCoordinator* m_coordinator = nullptr;
};

TEST_F(CoordinatorTest, CreatesTheServicesInOrderAndRecoversOnceCreationHasReturned)
{
    ASSERT_TRUE(leaveACapture());

    CorvandleMacCoordinator& coordinator = make();
    // Creation order is fixed, from the panel first to the detector last.
    EXPECT_EQ(m_rig.creationOrder, (QStringList{"panel", "account", "engine", "calendar", "library", "system", "devices",
                                            "detector"}));
    // No recovery during make(): the start-up job is posted to the scheduler and only runs with
    // runAll().
    EXPECT_EQ(m_rig.recoveries, 0);
    m_scheduler.runAll();
    // The recovered capture reaches the library through asynchronous work, so the test waits for
    // it.
    ASSERT_TRUE(waitUntil([&] { return !items().isEmpty(); }));
    EXPECT_EQ(m_rig.recoveries, 1);
    EXPECT_EQ(items().first().title, QStringLiteral("Recovered recording"));
    // Recovery leaves the selected destination at its default, the personal one.
    EXPECT_EQ(coordinator.selectedDestination(), MacSyncDestination::personalICloud());
}

// Mended: a delivery the previous process left unfinished stayed pending or syncing for
// good. It resumes, with the deliveries of the recovered recordings, once the account's
// restore and load have ended: before that a delivery would fail for want of the profile.
TEST_F(CoordinatorTest, UnfinishedAndRecoveredDeliveriesStartOnceTheAccountHasLoaded)
{
    ASSERT_TRUE(leaveACapture());
    CoordinatorOnFakes::Setup setup;
    setup.scheduler = &m_scheduler;
    // holdAccountLoad keeps the account's load request held at the rig's server until
    // releaseHeld(), so the test can look while the account is still loading.
    setup.holdAccountLoad = true;
    // An item in the syncing state, handed to the coordinator's library at creation as a previous
    // process would have left it.
    library::MacRecordingItem unfinished(
        QUuid::createUuid(), QStringLiteral("Standup"), QDateTime(QDate(2025, 3, 9), QTime(9, 0), Qt::UTC),
        60.0, QStringLiteral("standup.m4a"), MacSyncDestination::personalICloud(), std::nullopt, std::nullopt,
        true, true, std::nullopt, {}, {}, library::MacSyncState::syncing, std::nullopt, std::nullopt);
    setup.library = {unfinished};
    CorvandleMacCoordinator& coordinator = m_rig.make(setup);
    m_coordinator = &coordinator;

    m_scheduler.runAll();
    // Two items: the unfinished one and the recovered capture.
    ASSERT_TRUE(waitUntil([&] { return items().size() == 2; }));
    // Waits until the load request is actually held, so the checks below see the loading state and
    // not the moment before the request was sent.
    ASSERT_TRUE(m_rig.server.waitForHeld(1));
    // Gives any delivery already posted a chance to run, so an empty call list means none started
    // rather than none reached yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_rig.delivery->calls().isEmpty()) << "the account is still loading";
    EXPECT_TRUE(coordinator.authService().isRestoringAccount());

    m_rig.server.releaseHeld();
    // Both deliveries start after the release; exactly two calls also shows that neither was
    // started twice.
    ASSERT_TRUE(waitUntil([&] { return m_rig.delivery->calls().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] {
        return items()[0].syncState == library::MacSyncState::synced
            && items()[1].syncState == library::MacSyncState::synced;
    }));
    EXPECT_TRUE(coordinator.authService().profile().has_value());
    EXPECT_EQ(m_rig.delivery->calls().size(), 2);
}

TEST_F(CoordinatorTest, StartChoosesTheTitleAndShowsThePanel)
{
    CorvandleMacCoordinator& coordinator = make();
    // A leftover note and error message, which the start must clear.
    coordinator.addLiveNote(QStringLiteral("left over"));
    coordinator.setRecorderErrorMessage(QStringLiteral("old error"));
    m_rig.detectCall(kZoom);
    // Counts taken before the start, so the checks below show that the start listed the devices
    // and read the microphone permission again.
    const int listings = m_rig.catalog.listCalls();
    const int microphoneQueries = m_rig.microphone.queries();

    // The custom title wins over the detected call and is trimmed.
    start(QStringLiteral("  Weekly sync \n"));

    EXPECT_TRUE(coordinator.audioEngine().isRecording());
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Weekly sync"));
    EXPECT_TRUE(coordinator.liveNotes().isEmpty());
    EXPECT_FALSE(coordinator.recorderErrorMessage().has_value());
    EXPECT_GT(m_rig.catalog.listCalls(), listings);
    EXPECT_GT(m_rig.microphone.queries(), microphoneQueries) << "the permission flags are read again";
    EXPECT_TRUE(m_rig.panel->shown);
}

TEST_F(CoordinatorTest, FailedStartShowsTheEnginesTextAndKeepsTheTitle)
{
    CorvandleMacCoordinator& coordinator = make();
    // Denied microphone access makes the engine's start fail.
    m_rig.backend.authorization = audio::MicrophoneAuthorization::denied;
    m_rig.detectCall(kZoom);

    start();

    EXPECT_FALSE(coordinator.audioEngine().isRecording());
    EXPECT_EQ(coordinator.recorderErrorMessage(),
              MacAudioCaptureEngine::errorDescription(MacAudioCaptureEngine::CaptureError::microphonePermissionDenied));
    // The title chosen before the engine was asked stays, here the detected call's name.
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Zoom"));
    EXPECT_TRUE(coordinator.liveNotes().isEmpty());
    EXPECT_FALSE(m_rig.panel->shown);
    // The failed start hides the panel exactly once.
    EXPECT_EQ(m_rig.panel->hides, 1);
}

TEST_F(CoordinatorTest, SystemAudioTapFailureIsAWarningNotAFailure)
{
    CorvandleMacCoordinator& coordinator = make();
    // Without a system-audio tap the engine still records, and reports kSystemAudioWarning on the
    // error line instead of failing.
    m_rig.backend.systemAudioTapAvailable = false;

    start();

    EXPECT_TRUE(coordinator.audioEngine().isRecording());
    EXPECT_EQ(coordinator.recorderErrorMessage(), MacAudioCaptureEngine::kSystemAudioWarning);
    EXPECT_TRUE(m_rig.panel->shown);

    // Without the system-audio switch there is nothing to warn about.
    stop();
    // With system audio switched off the missing tap does not matter, and the next start clears
    // the earlier warning.
    coordinator.setCaptureSystemAudio(false);
    start();
    EXPECT_FALSE(coordinator.recorderErrorMessage().has_value());
}

TEST_F(CoordinatorTest, AProblemDuringTheRecordingIsShownOnTheErrorLine)
{
    CorvandleMacCoordinator& coordinator = make();
    start();
    ASSERT_FALSE(coordinator.recorderErrorMessage().has_value());

    m_rig.backend.failSystemAudio();
    // Called by hand to run the engine's periodic check, which notices the stopped stream and
    // reports the problem.
    coordinator.audioEngine().levelTimerFired();
    EXPECT_EQ(coordinator.recorderErrorMessage(),
              MacAudioCaptureEngine::recordingProblemText(MacAudioCaptureEngine::RecordingProblem::systemAudioStopped));

    // Dismissed by the user, a worse problem is shown again; the recording goes on.
    coordinator.setRecorderErrorMessage(std::nullopt);
    m_rig.backend.failMicrophone();
    coordinator.audioEngine().levelTimerFired();
    EXPECT_EQ(coordinator.recorderErrorMessage(),
              MacAudioCaptureEngine::recordingProblemText(MacAudioCaptureEngine::RecordingProblem::microphoneStopped));
    EXPECT_TRUE(coordinator.audioEngine().isRecording());

    // The next start clears the line; its recording has no problem to tell.
    stop();
    start();
    // The periodic check of the new recording reports nothing; the earlier stream failures do not
    // carry over.
    coordinator.audioEngine().levelTimerFired();
    EXPECT_FALSE(coordinator.recorderErrorMessage().has_value());
}

TEST_F(CoordinatorTest, StopHandsOnWhatHoldsWhenTheEngineHasReturned)
{
    CorvandleMacCoordinator& coordinator = make();
    start(QStringLiteral("Standup"));
    coordinator.addLiveNote(QStringLiteral("before the stop"));

    m_rig.clock.advance(2.0);
    // The export waits for a worker until the folder is chosen: loading the
    // team's folders takes a while, and a fast export would otherwise hand the
    // recording on before (rightly without the folder).
    BusyThreadPool workers;
    ASSERT_TRUE(workers.held());
    // Counts stopFinished, to show the stop has not ended while its export waits for a worker.
    const QSignalSpy stopFinished(&coordinator, &CorvandleMacCoordinator::stopFinished);
    // The task is kept, not awaited, so notes and the destination can change while the stop is in
    // progress.
    auto stopping = coordinator.stopRecording();
    // The panel hides as soon as the stop begins.
    EXPECT_FALSE(m_rig.panel->shown);
    // While the export runs: a note, a team and its folder.
    coordinator.addLiveNote(QStringLiteral("during the export"));
    coordinator.setSelectedDestination(MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    // Choosing a team posts the load of its folders to the scheduler, which runAll() then runs.
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.teamFolders().isEmpty(); }));
    coordinator.setSelectedTeamFolderID(QStringLiteral("f1"));
    ASSERT_EQ(stopFinished.count(), 0) << "the stop is still awaiting the export";
    workers.release();
    // The item is built from the state when the export returns: both notes and the team and folder
    // chosen during the export.
    awaitTask(std::move(stopping));

    ASSERT_EQ(items().size(), 1);
    const library::MacRecordingItem& item = items().first();
    EXPECT_EQ(item.title, QStringLiteral("Standup"));
    ASSERT_EQ(item.liveNotes.size(), 2);
    EXPECT_EQ(item.liveNotes[1].text, QStringLiteral("during the export"));
    EXPECT_EQ(item.destination, MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    EXPECT_EQ(item.folderID, std::optional<QString>(QStringLiteral("f1")));
    // The name "Drafts" is looked up from the loaded team folders by the id "f1".
    EXPECT_EQ(item.folderName, std::optional<QString>(QStringLiteral("Drafts")));
    EXPECT_TRUE(coordinator.liveNotes().isEmpty());
    EXPECT_TRUE(coordinator.activeMeetingTitle().isEmpty());

    // A stop with nothing recording changes nothing.
    coordinator.addLiveNote(QStringLiteral("kept"));
    // A stop with no recording: the note added afterwards and the single item both stay.
    awaitTask(coordinator.stopRecording());
    EXPECT_EQ(coordinator.liveNotes().size(), 1);
    EXPECT_EQ(items().size(), 1);
}

TEST_F(CoordinatorTest, AFolderMatchingNoFolderIsHandedOnWithoutAName)
{
    CorvandleMacCoordinator& coordinator = make();
    coordinator.setSelectedDestination(MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.teamFolders().isEmpty(); }));
    // An id absent from the loaded folders is kept as given, with no name to go with it.
    coordinator.setSelectedTeamFolderID(QStringLiteral("gone"));
    start();
    stop();
    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(items().first().folderID, std::optional<QString>(QStringLiteral("gone")));
    EXPECT_FALSE(items().first().folderName.has_value());
}

TEST_F(CoordinatorTest, NotesAreTrimmedAndStampedWithTheRecordingClock)
{
    CorvandleMacCoordinator& coordinator = make();
    start();
    // Three recorded seconds, then a pause; levelTimerFired() lets the engine take up the clock
    // before and after, so the ten paused seconds do not count.
    m_rig.clock.advance(3.0);
    coordinator.audioEngine().levelTimerFired();
    coordinator.togglePause();
    m_rig.clock.advance(10.0); // paused: the clock stands
    coordinator.audioEngine().levelTimerFired();

    const struct {
        QString text;
        std::optional<QString> stored; // none: ignored
    } cases[] = {
        {QStringLiteral("  action item \n"), QStringLiteral("action item")},
        {QStringLiteral(" \n\t "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto before = coordinator.liveNotes().size();
        // addLiveNote returns whether a note was stored; text that is empty after trimming is
        // refused.
        EXPECT_EQ(coordinator.addLiveNote(c.text), c.stored.has_value()) << c.text.toStdString();
        if (!c.stored) {
            EXPECT_EQ(coordinator.liveNotes().size(), before) << c.text.toStdString();
            continue;
        }
        ASSERT_EQ(coordinator.liveNotes().size(), before + 1);
        EXPECT_EQ(coordinator.liveNotes().last().text, *c.stored);
    }
    // A bookmark is a note with empty text, stored although addLiveNote refuses such text, and
    // stamped with the paused clock, about 3.0 seconds.
    coordinator.addBookmark();
    ASSERT_EQ(coordinator.liveNotes().size(), 2);
    EXPECT_TRUE(coordinator.liveNotes().last().text.isEmpty());
    EXPECT_NEAR(coordinator.liveNotes().last().elapsedSeconds, 3.0, 0.01);
    // Each note gets its own id.
    EXPECT_NE(coordinator.liveNotes()[0].id, coordinator.liveNotes()[1].id);
}

TEST_F(CoordinatorTest, SignOutResetsTheDestinationThenStopsTheRecording)
{
    CorvandleMacCoordinator& coordinator = make();
    coordinator.setSelectedDestination(MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    m_scheduler.runAll();
    coordinator.setSelectedTeamFolderID(QStringLiteral("f1"));
    start(QStringLiteral("Standup"));
    m_rig.clock.advance(2.0);

    // The reset of the destination and folder happens within the call; the stop is posted to the
    // scheduler.
    coordinator.signOut();
    // Signed out at once; the stop runs later, on its own task.
    EXPECT_FALSE(coordinator.authService().isSignedIn());
    EXPECT_EQ(coordinator.selectedDestination(), MacSyncDestination::personalICloud());
    EXPECT_FALSE(coordinator.selectedTeamFolderID().has_value());
    EXPECT_FALSE(m_rig.panel->shown);
    EXPECT_TRUE(coordinator.audioEngine().isRecording());

    // The posted stop runs now and hands on the recording with the destination in place at that
    // moment, the personal one, not the team chosen before the start.
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return !items().isEmpty(); }));
    EXPECT_EQ(items().first().destination, MacSyncDestination::personalICloud());
    EXPECT_FALSE(items().first().folderID.has_value());
    EXPECT_EQ(items().first().title, QStringLiteral("Standup"));
}

TEST_F(CoordinatorTest, ChoosingADestinationAgainClearsTheFolderAndLoadsAgain)
{
    CorvandleMacCoordinator& coordinator = make();
    QSignalSpy destinationChanges(&coordinator, &CorvandleMacCoordinator::selectedDestinationChanged);
    const auto team = MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design"));
    // Counts the folder requests for team t1 that reached the rig's server.
    const auto folderLoads = [&] { return m_rig.server.requestsMatching(FakeHttpServer::route("GET", "/team/t1/folders")).size(); };

    // Each round clears the folder and loads the team's folders again, even when the same team is
    // chosen a second time; selectedDestinationChanged fires only in the first round, since the
    // value does not change in the second.
    for (int round = 1; round <= 2; ++round) {
        coordinator.setSelectedTeamFolderID(QStringLiteral("f1"));
        coordinator.setSelectedDestination(team);
        EXPECT_FALSE(coordinator.selectedTeamFolderID().has_value()) << round;
        m_scheduler.runAll();
        EXPECT_TRUE(waitUntil([&] { return folderLoads() == round; })) << round;
    }
    EXPECT_EQ(destinationChanges.size(), 1);

    coordinator.setSelectedTeamFolderID(QStringLiteral("f1"));
    // The personal destination clears the folder, posts no load and leaves the folder list empty.
    coordinator.setSelectedDestination(MacSyncDestination::personalICloud());
    EXPECT_FALSE(coordinator.selectedTeamFolderID().has_value());
    EXPECT_EQ(m_scheduler.runAll(), 0);
    EXPECT_TRUE(coordinator.teamFolders().isEmpty());
}

TEST_F(CoordinatorTest, EveryPublishedChangeOfEveryServiceIsForwardedOnce)
{
    CorvandleMacCoordinator& coordinator = make();
    QSignalSpy changes(&coordinator, &CorvandleMacCoordinator::changed);
    const QList<QObject*> services = {&coordinator.authService(),  &coordinator.audioEngine(),
                                      &coordinator.calendarService(), &coordinator.syncCoordinator(),
                                      &coordinator.systemService(), &coordinator.deviceManager(),
                                      &coordinator.meetingDetector()};
    for (QObject* service : services) {
        const QMetaObject* meta = service->metaObject();
        QSet<int> signalsSeen;
        // Starts after QObject's own properties, so only the properties each service declares are
        // checked.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // Properties that share a notify signal are checked once per signal.
            if (!property.hasNotifySignal() || signalsSeen.contains(property.notifySignalIndex()))
                continue;
            signalsSeen.insert(property.notifySignalIndex());
            changes.clear();
            // Invoking the notify signal emits it without changing any state; the coordinator must
            // then emit changed exactly once.
            ASSERT_TRUE(property.notifySignal().invoke(service, Qt::DirectConnection));
            EXPECT_EQ(changes.size(), 1) << meta->className() << "::" << property.name();
        }
        // Each service must have at least one notifying property, or the loop would have checked
        // nothing.
        EXPECT_FALSE(signalsSeen.isEmpty()) << meta->className();
    }
}

TEST_F(CoordinatorTest, RecordingHotKeyStartsWhenSignedInAndStopsWhileRecording)
{
    // Signed out: the hot key starts nothing, even after the scheduler runs.
    CorvandleMacCoordinator& coordinator = make(false);
    press(integration::MacSystemService::kToggleRecordingHotKey);
    m_scheduler.runAll();
    EXPECT_FALSE(coordinator.audioEngine().isRecording()) << "signed out";

    CorvandleMacCoordinator& signedIn = make(true);
    m_rig.detectCall(kZoom);
    press(integration::MacSystemService::kToggleRecordingHotKey);
    // The press only posts the start; nothing records until the scheduler runs it.
    EXPECT_FALSE(signedIn.audioEngine().isRecording()) << "runs later, on its own task";
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return signedIn.audioEngine().isRecording(); }));
    EXPECT_EQ(signedIn.activeMeetingTitle(), QStringLiteral("Zoom"));

    m_rig.clock.advance(2.0);
    // A second press while recording stops it, and the stop hands on one recording.
    press(integration::MacSystemService::kToggleRecordingHotKey);
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return items().size() == 1; }));
    EXPECT_FALSE(signedIn.audioEngine().isRecording());
}

TEST_F(CoordinatorTest, BookmarkHotKeyOnlyWhileRecording)
{
    CorvandleMacCoordinator& coordinator = make();
    // Before any recording the bookmark press adds nothing.
    press(integration::MacSystemService::kBookmarkHotKey);
    EXPECT_TRUE(coordinator.liveNotes().isEmpty());
    start();
    press(integration::MacSystemService::kBookmarkHotKey);
    ASSERT_EQ(coordinator.liveNotes().size(), 1);
    EXPECT_TRUE(coordinator.liveNotes().first().text.isEmpty());
}

TEST_F(CoordinatorTest, DetectionIsSuppressedWhileSignedOutOrRecording)
{
    CorvandleMacCoordinator& coordinator = make();
    // A detected call is kept only while detection is not suppressed.
    const auto detected = [&] { return coordinator.meetingDetector().detectedCall().has_value(); };
    m_rig.detectCall(kZoom);
    EXPECT_TRUE(detected()) << "signed in, idle";
    EXPECT_FALSE(coordinator.shouldSuppressDetection());
    start();
    m_rig.detectCall(kZoom);
    EXPECT_FALSE(detected()) << "recording";
    stop();
    m_rig.detectCall(kZoom);
    EXPECT_TRUE(detected()) << "idle again";
    coordinator.signOut();
    m_rig.detectCall(kZoom);
    EXPECT_FALSE(detected()) << "signed out";
}

TEST_F(CoordinatorTest, NotificationStartsTakeTheMeetingNowElseTheGivenTitle)
{
    // Calendar access is granted but holds no events, so there is no meeting now.
    m_rig.calendarStore.authorization = integration::CalendarAuthorization::FullAccess;
    m_rig.calendarStore.storedEvents = {};
    CorvandleMacCoordinator& coordinator = make();

    // A notification without the application's name carries the fallback title.
    respondToCallNotification(std::nullopt);
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return coordinator.audioEngine().isRecording(); }));
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Online Meeting"));

    // While recording the action is ignored.
    respondToCallNotification(QStringLiteral("Zoom"));
    m_scheduler.runAll();
    // The title is still "Online Meeting", so the second response started nothing.
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Online Meeting"));
    stop();

    integration::CalendarEvent now;
    now.eventIdentifier = QStringLiteral("e1");
    now.title = QStringLiteral("Planning");
    // An event that began ten minutes before kNow and ends twenty minutes after, so it is
    // happening now.
    now.startDate = kNow.toUTC().addSecs(-600);
    now.endDate = kNow.toUTC().addSecs(1200);
    now.calendarTitle = QStringLiteral("Work");
    m_rig.calendarStore.storedEvents = {now};
    // Refreshed so that nextMeeting() has the event before the notification arrives.
    awaitTask(coordinator.calendarService().refreshUpcomingMeetings());
    ASSERT_TRUE(coordinator.calendarService().nextMeeting().has_value());
    respondToCallNotification(QStringLiteral("Zoom"));
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return coordinator.audioEngine().isRecording(); }));
    // The meeting now wins over the notification's "Zoom".
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Planning"));
}

TEST_F(CoordinatorTest, CallbacksAfterTheCoordinatorIsGoneDoNothing)
{
    make();
    // The hot-key handler is copied out so it can still be called once the coordinator is gone.
    const auto handler = m_rig.hotKeys.handler();
    // A notification action on its way when the coordinator goes.
    emit m_rig.notifier.responded(integration::NotificationResponse{
        QStringLiteral("corvandle.mac.detected.1"),
        QLatin1String(integration::MacMeetingDetector::kStartRecordingActionIdentifier), {}});
    // Destroys the coordinator while the notification's action may still be queued.
    m_rig.destroy();

    handler(hotKey(integration::MacSystemService::kToggleRecordingHotKey));
    handler(hotKey(integration::MacSystemService::kBookmarkHotKey));
    QCoreApplication::processEvents();
    // Either nothing was posted or the post's context is gone, so runAll() runs nothing.
    EXPECT_EQ(m_scheduler.runAll(), 0);
}

// What a list's row holds under a role name.
QVariant cell(const QAbstractItemModel& model, int row, const char* role)
{
    // roleNames() maps role numbers to names; key() finds the number for a name and gives -1 when
    // the model has no such role, which fails the check.
    const int key = model.roleNames().key(role, -1);
    EXPECT_NE(key, -1) << role;
    return model.index(row, 0).data(key);
}

// Inserts and removals of a list, as "insert 0-0" / "remove 1-2".
struct RowChanges {
    explicit RowChanges(const QAbstractItemModel& model)
    {
        // The connections are tied to context, declared after entries, so it is destroyed first
        // and cuts them before entries goes.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex&, int first, int last) {
                             entries.append(QStringLiteral("insert %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex&, int first, int last) {
                             entries.append(QStringLiteral("remove %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [this] { entries.append("reset"); });
    }
    QStringList entries;
    QObject context;
};

TEST_F(CoordinatorTest, RecordingsKeepTheirRowsWhileTheirDeliveryProgresses)
{
    CorvandleMacCoordinator& coordinator = make();
    const auto& recordings = coordinator.recordingsList();
    // Holding keeps each delivery waiting until release(), so the syncing state can be seen.
    m_rig.delivery->setHolding(true);
    start(QStringLiteral("First"));
    stop();
    ASSERT_EQ(recordings.rowCount(), 1);
    EXPECT_EQ(cell(recordings, 0, "title"), QVariant(QStringLiteral("First")));
    EXPECT_EQ(cell(recordings, 0, "recordingID"), QVariant(items().first().id().toString(QUuid::WithoutBraces)));
    // A persistent index follows its row through inserts and removals, so it shows where the first
    // recording's row goes.
    const QPersistentModelIndex first(recordings.index(0, 0));
    RowChanges changes(recordings);
    QSignalSpy dataChanges(&recordings, &QAbstractItemModel::dataChanged);

    // The stop posts the delivery rather than starting it: the row reads
    // "syncing" once the delivery runs (and waits here), whether or not the
    // event loop got to it before the stop returned.
    ASSERT_TRUE(waitUntil([&] { return m_rig.delivery->waitingCount() == 1; }));
    EXPECT_EQ(cell(recordings, 0, "syncState"), QVariant(QStringLiteral("syncing")));
    m_rig.delivery->release();
    ASSERT_TRUE(waitUntil([&] { return cell(recordings, 0, "syncState") == QVariant(QStringLiteral("synced")); }));
    // The change from syncing to synced arrives only as dataChanged, with no inserts, removals or
    // resets, so a view keeps the row.
    EXPECT_TRUE(changes.entries.isEmpty()) << changes.entries.join(", ").toStdString();
    EXPECT_FALSE(dataChanges.isEmpty());
    EXPECT_EQ(first.row(), 0);

    // Newest first: the next recording comes in above, the first row moves down.
    m_rig.delivery->setHolding(false);
    start(QStringLiteral("Second"));
    stop();
    ASSERT_TRUE(waitUntil([&] { return recordings.rowCount() == 2; }));
    // The second recording is inserted at row 0, and the persistent index moves to row 1 without a
    // reset.
    EXPECT_EQ(changes.entries.first(), QStringLiteral("insert 0-0"));
    EXPECT_FALSE(changes.entries.contains(QStringLiteral("reset")));
    EXPECT_EQ(first.row(), 1);
    EXPECT_EQ(first.data(recordings.roleNames().key("title")), QVariant(QStringLiteral("First")));
}

TEST_F(CoordinatorTest, ListsFollowNotesTeamsFoldersAndDevices)
{
    CorvandleMacCoordinator& coordinator = make();

    // Live notes: a row per note, oldest first; a stop empties the list.
    const auto& notes = coordinator.liveNotesList();
    RowChanges noteChanges(notes);
    start();
    // A note given with spaces, then a bookmark.
    coordinator.addLiveNote(QStringLiteral(" idea "));
    coordinator.addBookmark();
    ASSERT_EQ(notes.count(), 2);
    EXPECT_EQ(cell(notes, 0, "text"), QVariant(QStringLiteral("idea")));
    EXPECT_EQ(cell(notes, 1, "isBookmark"), QVariant(true));
    EXPECT_EQ(cell(notes, 1, "noteID"), QVariant(coordinator.liveNotes()[1].id.toString(QUuid::WithoutBraces)));
    stop();
    EXPECT_EQ(notes.count(), 0);
    // Each note is inserted as its own row; the stop removes both rows in one change rather than a
    // reset.
    EXPECT_EQ(noteChanges.entries, (QStringList{"insert 0-0", "insert 1-1", "remove 0-1"}));

    // Teams carry their destination; the folders are the selected team's.
    const auto& teams = coordinator.teamsList();
    ASSERT_EQ(teams.count(), 1);
    EXPECT_EQ(cell(teams, 0, "name"), QVariant(QStringLiteral("Design")));
    const auto team = cell(teams, 0, "destination").value<MacSyncDestination>();
    EXPECT_EQ(team, MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    const auto& folders = coordinator.teamFoldersList();
    EXPECT_EQ(folders.count(), 0);
    coordinator.setSelectedDestination(team);
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return folders.count() == 1; }));
    EXPECT_EQ(cell(folders, 0, "folderID"), QVariant(QStringLiteral("f1")));
    EXPECT_EQ(cell(folders, 0, "name"), QVariant(QStringLiteral("Drafts")));
    coordinator.setSelectedDestination(MacSyncDestination::personalICloud());
    // Going back to the personal destination empties the folder list at once.
    EXPECT_EQ(folders.count(), 0);
    coordinator.signOut();
    // Signing out empties the teams list.
    EXPECT_EQ(teams.count(), 0);

    // Microphones as the device manager lists them.
    m_rig.catalog.setListings({{7, QStringLiteral("usb-mic"), QStringLiteral("USB Microphone"), 1}});
    coordinator.deviceManager().refreshDevices();
    const auto& devices = coordinator.inputDevicesList();
    ASSERT_EQ(devices.count(), 1);
    EXPECT_EQ(cell(devices, 0, "uid"), QVariant(QStringLiteral("usb-mic")));
    EXPECT_EQ(cell(devices, 0, "name"), QVariant(QStringLiteral("USB Microphone")));
}

// Mended: a start during a stop's export used to let the stop hand on the new
// recording's title and notes.
TEST_F(CoordinatorTest, StartDuringAStopsExportWaitsForItsHandOff)
{
    CorvandleMacCoordinator& coordinator = make();
    start(QStringLiteral("First"));
    coordinator.addLiveNote(QStringLiteral("first note"));

    m_rig.clock.advance(2.0);
    BusyThreadPool workers; // the export waits until the start has been asked
    ASSERT_TRUE(workers.held());
    auto stopping = coordinator.stopRecording();
    // The start is asked while the stop's export waits; the title and notes still belong to the
    // first recording.
    auto starting = coordinator.startRecording(QStringLiteral("Second"));
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("First"));
    EXPECT_EQ(coordinator.liveNotes().size(), 1);
    workers.release();
    // The stop finishes first and hands on "First" with its note; only after that does the start
    // take "Second" and clear the notes.
    awaitTask(std::move(stopping));
    awaitTask(std::move(starting));

    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(items().first().title, QStringLiteral("First"));
    ASSERT_EQ(items().first().liveNotes.size(), 1);
    EXPECT_EQ(items().first().liveNotes.first().text, QStringLiteral("first note"));
    EXPECT_TRUE(coordinator.audioEngine().isRecording());
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Second"));
    EXPECT_TRUE(coordinator.liveNotes().isEmpty());
}

// Mended: a second start used to wipe the running recording's title and notes.
TEST_F(CoordinatorTest, SecondStartIsIgnoredWhileAStartIsPendingOrARecordingRuns)
{
    CorvandleMacCoordinator& coordinator = make();
    m_rig.backend.authorization = audio::MicrophoneAuthorization::notDetermined;
    m_rig.backend.accessAnswer = std::nullopt; // the permission prompt stays open

    // The first start waits on the permission prompt, but its title is already set.
    auto first = coordinator.startRecording(QStringLiteral("First"));
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("First"));
    // A second start while the first is pending returns at once and changes nothing.
    awaitTask(coordinator.startRecording(QStringLiteral("Second")));
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("First"));

    m_rig.backend.answerAccessRequest(true);
    awaitTask(std::move(first));
    ASSERT_TRUE(coordinator.audioEngine().isRecording());
    coordinator.addLiveNote(QStringLiteral("kept"));
    coordinator.setRecorderErrorMessage(QStringLiteral("kept too"));

    // A start while recording keeps the title, the note and the error line.
    awaitTask(coordinator.startRecording(QStringLiteral("Third")));
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("First"));
    EXPECT_EQ(coordinator.liveNotes().size(), 1);
    EXPECT_EQ(coordinator.recorderErrorMessage(), std::optional<QString>(QStringLiteral("kept too")));
}

// Mended: quitting while recording used to drop the recording's title, notes
// and team destination (only the crash recovery found the audio).
TEST_F(CoordinatorTest, QuitWhileRecordingHandsTheRecordingOnFirst)
{
    CorvandleMacCoordinator& coordinator = make();
    coordinator.setSelectedDestination(MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    m_scheduler.runAll();
    start(QStringLiteral("Standup"));
    coordinator.addLiveNote(QStringLiteral("decision"));
    m_rig.clock.advance(2.0);

    // The quit stops the recording and ends the application only once the stop
    // has handed it on; whether that is still within the quit's call or later
    // depends on how soon the writer's thread finishes the files.
    coordinator.quit();
    // A start asked after the quit records nothing, so the one item is still "Standup".
    awaitTask(coordinator.startRecording(QStringLiteral("too late")));
    ASSERT_TRUE(waitUntil([&] { return m_quits == 1; }));
    EXPECT_EQ(m_recordingsAtQuit, 1) << "the application quit before the recording was handed on";
    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(items().first().title, QStringLiteral("Standup"));
    EXPECT_EQ(items().first().liveNotes.size(), 1);
    EXPECT_EQ(items().first().destination, MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    EXPECT_FALSE(coordinator.audioEngine().isRecording());

    // Idle: quits at once.
    m_rig.destroy();
    make();
    m_rig.coordinator().quit();
    EXPECT_EQ(m_quits, 2);
}

// Mended: a quit while the engine was still starting ended the program at once;
// the capture it started was left behind, half made, for the next launch.
TEST_F(CoordinatorTest, QuitWhileAStartIsPendingWaitsForTheEngineAndHandsOnWhatItStarted)
{
    // Once with permission granted and once refused; the refused start must still let the waiting
    // quit end the application.
    for (const bool granted : {true, false}) {
        m_rig.destroy();
        CorvandleMacCoordinator& coordinator = make();
        m_quits = 0;
        const qsizetype itemsBefore = items().size(); // the library stays from one case to the next
        m_rig.backend.authorization = audio::MicrophoneAuthorization::notDetermined;
        m_rig.backend.accessAnswer = std::nullopt; // the permission prompt stays open

        auto starting = coordinator.startRecording(QStringLiteral("Interview"));
        // The quit comes while the start waits on the prompt, so the application is not told to
        // quit yet.
        coordinator.quit();
        EXPECT_EQ(m_quits, 0) << granted;

        m_rig.backend.answerAccessRequest(granted);
        awaitTask(std::move(starting));
        ASSERT_TRUE(waitUntil([&] { return m_quits == 1; })) << granted;
        EXPECT_FALSE(coordinator.audioEngine().isRecording()) << granted;
        // Granted: what the start began is stopped and handed on as one more item. Refused:
        // nothing is added.
        ASSERT_EQ(items().size(), itemsBefore + (granted ? 1 : 0)) << granted;
        if (granted) {
            EXPECT_EQ(items().first().title, QStringLiteral("Interview"));
        }
        // Later event-loop work must not quit a second time.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_quits, 1) << granted;
    }
}

} // namespace
} // namespace corvandle::app
