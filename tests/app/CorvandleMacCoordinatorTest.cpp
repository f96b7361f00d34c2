// The coordinator on real services with fakes of their doors: the engine on
// FakeCaptureBackend and a fake clock, the account service against the
// loopback server, the library on real folders with a fake delivery, the
// calendar on a fake calendar store, the system service on fake hot keys and
// microphone access; the call detector and the notes panel through fakes of
// the coordinator's ports; the main-thread tasks through a scheduler the test
// runs by hand.

#include "CoordinatorFakes.h"
#include "app/CorvandleMacCoordinator.h"
#include "common/QtHttpClient.h"
#include "support/AccountServer.h"
#include "support/AwaitTask.h"
#include "support/FakeCalendarSource.h"
#include "support/FakeCaptureBackend.h"
#include "support/FakeClock.h"
#include "support/FakeHotKeys.h"
#include "support/FakeHttpServer.h"
#include "support/FakeInputDeviceCatalog.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/FakeNotifier.h"
#include "support/FakeRecordingDelivery.h"
#include "support/InMemorySessionVault.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"
#include "integration/UpdateCheck.h"
#include "integration/XdgAutostartLoginItem.h"

#include <QJsonArray>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace corvandle::app {
namespace {

using account::MacAccountAuthService;
using account::SessionVault;
using account::StoredSession;
using audio::MacAudioCaptureEngine;
using audio::MacCaptureResult;
using library::MacSyncDestination;
using library::MacUpcomingMeeting;
using namespace corvandle::test;

const QDateTime kNow(QDate(2025, 3, 9), QTime(14, 5), Qt::LocalTime);

MacUpcomingMeeting meeting(const QString& title, bool happeningNow)
{
    return MacUpcomingMeeting{QStringLiteral("m1"), title, kNow, kNow.addSecs(1800), QStringLiteral("Work"),
                              std::nullopt, happeningNow};
}

TEST(ChooseRecordingTitle, FirstRuleThatApplies)
{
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
    void SetUp() override
    {
        m_server.on("POST", "/account/me", ScriptedReply::json(200, QJsonObject{{"accountID", "acc-1"}}));
        m_server.on("GET", "/team/list",
                    ScriptedReply::json(200, QJsonObject{{"teams", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "Design"}}}}}));
        m_server.on("GET", "/team/t1/folders",
                    ScriptedReply::json(200, QJsonObject{{"folders", QJsonArray{QJsonObject{{"id", "f1"}, {"name", "Drafts"}}}}}));
        m_catalog.setListings({});
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path() + QStringLiteral("/settings"));
    }

    static integration::HotKeyIdentifier hotKey(quint32 number)
    {
        return {integration::MacSystemService::kHotKeySignature, number};
    }

    // A press of a global hot key, delivered as the platform does.
    void press(quint32 number)
    {
        const integration::HotKeyIdentifier key = hotKey(number);
        ASSERT_TRUE(m_hotKeys.press(key));
        QCoreApplication::processEvents();
    }

    void storeSession()
    {
        StoredSession session;
        session.accessToken = QStringLiteral("access-1");
        session.refreshToken = QStringLiteral("refresh-1");
        session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        session.email = QStringLiteral("user@example.com");
        session.clientID = settingsFor(m_server).emailClientID;
        m_vault.put(SessionVault::Store::DataProtection, session.toJson());
    }

    CorvandleMacCoordinator& make(bool signedIn = true)
    {
        if (signedIn)
            storeSession();
        CoordinatorServices services;
        services.notesPanel = [this] {
            m_creationOrder.append("panel");
            auto panel = std::make_unique<FakeNotesPanel>();
            m_panel = panel.get();
            return panel;
        };
        services.account = [this] {
            m_creationOrder.append("account");
            return std::make_unique<MacAccountAuthService>(m_http, m_vault, settingsFor(m_server));
        };
        services.engine = [this] {
            m_creationOrder.append("engine");
            return std::make_unique<MacAudioCaptureEngine>(m_backend, m_clock, folders());
        };
        services.calendar = [this] {
            m_creationOrder.append("calendar");
            return std::make_unique<integration::MacCalendarService>(m_calendarStore, m_notifier,
                                                                     [] { return kNow.toUTC(); });
        };
        services.library = [this](MacAccountAuthService&, MacAudioCaptureEngine&) {
            m_creationOrder.append("library");
            return std::make_unique<library::MacSyncCoordinator>(m_delivery, [this]() -> QCoro::Task<QList<MacCaptureResult>> {
                ++m_recoveries;
                co_return m_recovered;
            });
        };
        services.system = [this] {
            m_creationOrder.append("system");
            return std::make_unique<integration::MacSystemService>(m_loginItem, m_microphone, m_calendarStore,
                                                                   m_hotKeys, m_updates);
        };
        services.devices = [this] {
            m_creationOrder.append("devices");
            return std::make_unique<audio::MacAudioDeviceManager>(m_catalog);
        };
        services.detector = [this] {
            m_creationOrder.append("detector");
            auto detector = std::make_unique<FakeCallDetection>();
            m_detector = detector.get();
            return detector;
        };
        CorvandleMacCoordinator::Options options;
        options.scheduler = &m_scheduler;
        options.clock = [] { return kNow; };
        options.quitApplication = [this] { ++m_quits; };
        m_coordinator = std::make_unique<CorvandleMacCoordinator>(std::move(services), options);
        if (signedIn) {
            EXPECT_TRUE(waitUntil([&] { return !m_coordinator->authService().teams().isEmpty(); }));
        }
        return *m_coordinator;
    }

    MacAudioCaptureEngine::Folders folders() const
    {
        const std::filesystem::path root(m_dir.path().toStdString());
        return {root / "ActiveCapture", root / "Exports"};
    }

    void start(const QString& title = QString()) { awaitTask(m_coordinator->startRecording(title)); }
    // A stop of a recording long enough to give a result.
    void stop()
    {
        m_clock.advance(2.0);
        awaitTask(m_coordinator->stopRecording());
    }
    const QList<library::MacRecordingItem>& items() const { return m_coordinator->syncCoordinator().recordings(); }

    QTemporaryDir m_dir;
    QTemporaryDir m_home;
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", QFile::encodeName(m_home.path())};
    FakeHttpServer m_server;
    QtHttpClient m_http;
    InMemorySessionVault m_vault;
    FakeCaptureBackend m_backend;
    FakeClock m_clock;
    FakeCalendarSource m_calendarStore;
    FakeNotifier m_notifier;
    FakeInputDeviceCatalog m_catalog;
    integration::XdgAutostartLoginItem m_loginItem{m_home.path() + QStringLiteral("/app/corvandle"),
                                                   m_home.path() + QStringLiteral("/autostart")};
    FakeMicrophoneAccess m_microphone;
    FakeHotKeys m_hotKeys;
    integration::UpdateCheck m_updates{m_http, integration::UpdateSite{}};
    std::shared_ptr<FakeRecordingDelivery> m_delivery = std::make_shared<FakeRecordingDelivery>();
    QList<MacCaptureResult> m_recovered;
    int m_recoveries = 0;
    int m_quits = 0;
    ManualScheduler m_scheduler;
    QStringList m_creationOrder;
    FakeNotesPanel* m_panel = nullptr;
    FakeCallDetection* m_detector = nullptr;
    std::unique_ptr<CorvandleMacCoordinator> m_coordinator;
};

TEST_F(CoordinatorTest, CreatesTheServicesInOrderAndRecoversOnceCreationHasReturned)
{
    const QString raw = m_dir.filePath("left-by-a-crash.m4a");
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("audio");
    file.close();
    m_recovered = {MacCaptureResult{raw, 5.0, true, true}};

    CorvandleMacCoordinator& coordinator = make();
    EXPECT_EQ(m_creationOrder, (QStringList{"panel", "account", "engine", "calendar", "library", "system", "devices",
                                            "detector"}));
    EXPECT_EQ(m_recoveries, 0);
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return !items().isEmpty(); }));
    EXPECT_EQ(m_recoveries, 1);
    EXPECT_EQ(items().first().title, QStringLiteral("Recovered recording"));
    EXPECT_EQ(coordinator.selectedDestination(), MacSyncDestination::personalICloud());
}

TEST_F(CoordinatorTest, StartChoosesTheTitleAndShowsThePanel)
{
    CorvandleMacCoordinator& coordinator = make();
    coordinator.addLiveNote(QStringLiteral("left over"));
    coordinator.setRecorderErrorMessage(QStringLiteral("old error"));
    m_detector->appName = QStringLiteral("Zoom");
    const int listings = m_catalog.listCalls();
    const int microphoneQueries = m_microphone.queries();

    start(QStringLiteral("  Weekly sync \n"));

    EXPECT_TRUE(coordinator.audioEngine().isRecording());
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Weekly sync"));
    EXPECT_TRUE(coordinator.liveNotes().isEmpty());
    EXPECT_FALSE(coordinator.recorderErrorMessage().has_value());
    EXPECT_GT(m_catalog.listCalls(), listings);
    EXPECT_GT(m_microphone.queries(), microphoneQueries) << "the permission flags are read again";
    EXPECT_TRUE(m_panel->shown);
}

TEST_F(CoordinatorTest, FailedStartShowsTheEnginesTextAndKeepsTheTitle)
{
    CorvandleMacCoordinator& coordinator = make();
    m_backend.authorization = audio::MicrophoneAuthorization::denied;
    m_detector->appName = QStringLiteral("Zoom");

    start();

    EXPECT_FALSE(coordinator.audioEngine().isRecording());
    EXPECT_EQ(coordinator.recorderErrorMessage(),
              MacAudioCaptureEngine::errorDescription(MacAudioCaptureEngine::CaptureError::microphonePermissionDenied));
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Zoom"));
    EXPECT_TRUE(coordinator.liveNotes().isEmpty());
    EXPECT_FALSE(m_panel->shown);
    EXPECT_EQ(m_panel->hides, 1);
}

TEST_F(CoordinatorTest, SystemAudioTapFailureIsAWarningNotAFailure)
{
    CorvandleMacCoordinator& coordinator = make();
    m_backend.systemAudioTapAvailable = false;

    start();

    EXPECT_TRUE(coordinator.audioEngine().isRecording());
    EXPECT_EQ(coordinator.recorderErrorMessage(), MacAudioCaptureEngine::kSystemAudioWarning);
    EXPECT_TRUE(m_panel->shown);

    // Without the system-audio switch there is nothing to warn about.
    stop();
    coordinator.setCaptureSystemAudio(false);
    start();
    EXPECT_FALSE(coordinator.recorderErrorMessage().has_value());
}

TEST_F(CoordinatorTest, StopHandsOnWhatHoldsWhenTheEngineHasReturned)
{
    CorvandleMacCoordinator& coordinator = make();
    start(QStringLiteral("Standup"));
    coordinator.addLiveNote(QStringLiteral("before the stop"));

    m_clock.advance(2.0);
    auto stopping = coordinator.stopRecording();
    EXPECT_FALSE(m_panel->shown);
    // While the export runs: a note, a team and its folder.
    coordinator.addLiveNote(QStringLiteral("during the export"));
    coordinator.setSelectedDestination(MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.teamFolders().isEmpty(); }));
    coordinator.setSelectedTeamFolderID(QStringLiteral("f1"));
    awaitTask(std::move(stopping));

    ASSERT_EQ(items().size(), 1);
    const library::MacRecordingItem& item = items().first();
    EXPECT_EQ(item.title, QStringLiteral("Standup"));
    ASSERT_EQ(item.liveNotes.size(), 2);
    EXPECT_EQ(item.liveNotes[1].text, QStringLiteral("during the export"));
    EXPECT_EQ(item.destination, MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    EXPECT_EQ(item.folderID, std::optional<QString>(QStringLiteral("f1")));
    EXPECT_EQ(item.folderName, std::optional<QString>(QStringLiteral("Drafts")));
    EXPECT_TRUE(coordinator.liveNotes().isEmpty());
    EXPECT_TRUE(coordinator.activeMeetingTitle().isEmpty());

    // A stop with nothing recording changes nothing.
    coordinator.addLiveNote(QStringLiteral("kept"));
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
    m_clock.advance(3.0);
    coordinator.audioEngine().levelTimerFired();
    coordinator.togglePause();
    m_clock.advance(10.0); // paused: the clock stands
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
        coordinator.addLiveNote(c.text);
        if (!c.stored) {
            EXPECT_EQ(coordinator.liveNotes().size(), before) << c.text.toStdString();
            continue;
        }
        ASSERT_EQ(coordinator.liveNotes().size(), before + 1);
        EXPECT_EQ(coordinator.liveNotes().last().text, *c.stored);
    }
    coordinator.addBookmark();
    ASSERT_EQ(coordinator.liveNotes().size(), 2);
    EXPECT_TRUE(coordinator.liveNotes().last().text.isEmpty());
    EXPECT_NEAR(coordinator.liveNotes().last().elapsedSeconds, 3.0, 0.01);
    EXPECT_NE(coordinator.liveNotes()[0].id, coordinator.liveNotes()[1].id);
}

TEST_F(CoordinatorTest, SignOutResetsTheDestinationThenStopsTheRecording)
{
    CorvandleMacCoordinator& coordinator = make();
    coordinator.setSelectedDestination(MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    m_scheduler.runAll();
    coordinator.setSelectedTeamFolderID(QStringLiteral("f1"));
    start(QStringLiteral("Standup"));
    m_clock.advance(2.0);

    coordinator.signOut();
    // Signed out at once; the stop runs later, on its own task.
    EXPECT_FALSE(coordinator.authService().isSignedIn());
    EXPECT_EQ(coordinator.selectedDestination(), MacSyncDestination::personalICloud());
    EXPECT_FALSE(coordinator.selectedTeamFolderID().has_value());
    EXPECT_FALSE(m_panel->shown);
    EXPECT_TRUE(coordinator.audioEngine().isRecording());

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
    const auto folderLoads = [&] { return m_server.requestsMatching(FakeHttpServer::route("GET", "/team/t1/folders")).size(); };

    for (int round = 1; round <= 2; ++round) {
        coordinator.setSelectedTeamFolderID(QStringLiteral("f1"));
        coordinator.setSelectedDestination(team);
        EXPECT_FALSE(coordinator.selectedTeamFolderID().has_value()) << round;
        m_scheduler.runAll();
        EXPECT_TRUE(waitUntil([&] { return folderLoads() == round; })) << round;
    }
    EXPECT_EQ(destinationChanges.size(), 1);

    coordinator.setSelectedTeamFolderID(QStringLiteral("f1"));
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
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.hasNotifySignal() || signalsSeen.contains(property.notifySignalIndex()))
                continue;
            signalsSeen.insert(property.notifySignalIndex());
            changes.clear();
            ASSERT_TRUE(property.notifySignal().invoke(service, Qt::DirectConnection));
            EXPECT_EQ(changes.size(), 1) << meta->className() << "::" << property.name();
        }
        EXPECT_FALSE(signalsSeen.isEmpty()) << meta->className();
    }
}

TEST_F(CoordinatorTest, RecordingHotKeyStartsWhenSignedInAndStopsWhileRecording)
{
    CorvandleMacCoordinator& coordinator = make(false);
    press(integration::MacSystemService::kToggleRecordingHotKey);
    m_scheduler.runAll();
    EXPECT_FALSE(coordinator.audioEngine().isRecording()) << "signed out";

    m_coordinator.reset();
    m_creationOrder.clear();
    CorvandleMacCoordinator& signedIn = make(true);
    m_detector->appName = QStringLiteral("Zoom");
    press(integration::MacSystemService::kToggleRecordingHotKey);
    EXPECT_FALSE(signedIn.audioEngine().isRecording()) << "runs later, on its own task";
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return signedIn.audioEngine().isRecording(); }));
    EXPECT_EQ(signedIn.activeMeetingTitle(), QStringLiteral("Zoom"));

    m_clock.advance(2.0);
    press(integration::MacSystemService::kToggleRecordingHotKey);
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return items().size() == 1; }));
    EXPECT_FALSE(signedIn.audioEngine().isRecording());
}

TEST_F(CoordinatorTest, BookmarkHotKeyOnlyWhileRecording)
{
    CorvandleMacCoordinator& coordinator = make();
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
    EXPECT_FALSE(m_detector->suppressionTest()) << "signed in, idle";
    start();
    EXPECT_TRUE(m_detector->suppressionTest()) << "recording";
    stop();
    coordinator.signOut();
    EXPECT_TRUE(m_detector->suppressionTest()) << "signed out";
}

TEST_F(CoordinatorTest, NotificationStartsTakeTheMeetingNowElseTheGivenTitle)
{
    m_calendarStore.authorization = integration::CalendarAuthorization::FullAccess;
    m_calendarStore.storedEvents = {};
    CorvandleMacCoordinator& coordinator = make();

    m_detector->startHandler(QStringLiteral("Online Meeting"));
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return coordinator.audioEngine().isRecording(); }));
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Online Meeting"));

    // While recording the action is ignored.
    m_detector->startHandler(QStringLiteral("Zoom"));
    m_scheduler.runAll();
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Online Meeting"));
    stop();

    integration::CalendarEvent now;
    now.eventIdentifier = QStringLiteral("e1");
    now.title = QStringLiteral("Planning");
    now.startDate = kNow.toUTC().addSecs(-600);
    now.endDate = kNow.toUTC().addSecs(1200);
    now.calendarTitle = QStringLiteral("Work");
    m_calendarStore.storedEvents = {now};
    awaitTask(coordinator.calendarService().refreshUpcomingMeetings());
    ASSERT_TRUE(coordinator.calendarService().nextMeeting().has_value());
    m_detector->startHandler(QStringLiteral("Zoom"));
    m_scheduler.runAll();
    ASSERT_TRUE(waitUntil([&] { return coordinator.audioEngine().isRecording(); }));
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("Planning"));
}

TEST_F(CoordinatorTest, CallbacksAfterTheCoordinatorIsGoneDoNothing)
{
    make();
    const auto handler = m_hotKeys.handler();
    const auto suppress = m_detector->suppressionTest;
    const auto startFromNotification = m_detector->startHandler;
    m_coordinator.reset();

    handler(hotKey(integration::MacSystemService::kToggleRecordingHotKey));
    handler(hotKey(integration::MacSystemService::kBookmarkHotKey));
    startFromNotification(QStringLiteral("Zoom"));
    EXPECT_TRUE(suppress());
    EXPECT_EQ(m_scheduler.runAll(), 0);
}

// Mended: a start during a stop's export used to let the stop hand on the new
// recording's title and notes.
TEST_F(CoordinatorTest, StartDuringAStopsExportWaitsForItsHandOff)
{
    CorvandleMacCoordinator& coordinator = make();
    start(QStringLiteral("First"));
    coordinator.addLiveNote(QStringLiteral("first note"));

    m_clock.advance(2.0);
    auto stopping = coordinator.stopRecording();
    auto starting = coordinator.startRecording(QStringLiteral("Second"));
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
    m_backend.authorization = audio::MicrophoneAuthorization::notDetermined;
    m_backend.accessAnswer = std::nullopt; // the permission prompt stays open

    auto first = coordinator.startRecording(QStringLiteral("First"));
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("First"));
    awaitTask(coordinator.startRecording(QStringLiteral("Second")));
    EXPECT_EQ(coordinator.activeMeetingTitle(), QStringLiteral("First"));

    m_backend.answerAccessRequest(true);
    awaitTask(std::move(first));
    ASSERT_TRUE(coordinator.audioEngine().isRecording());
    coordinator.addLiveNote(QStringLiteral("kept"));
    coordinator.setRecorderErrorMessage(QStringLiteral("kept too"));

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
    m_clock.advance(2.0);

    coordinator.quit();
    EXPECT_EQ(m_quits, 0);
    awaitTask(coordinator.startRecording(QStringLiteral("too late")));
    ASSERT_TRUE(waitUntil([&] { return m_quits == 1; }));
    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(items().first().title, QStringLiteral("Standup"));
    EXPECT_EQ(items().first().liveNotes.size(), 1);
    EXPECT_EQ(items().first().destination, MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
    EXPECT_FALSE(coordinator.audioEngine().isRecording());

    // Idle: quits at once.
    m_coordinator.reset();
    make();
    m_coordinator->quit();
    EXPECT_EQ(m_quits, 2);
}

} // namespace
} // namespace corvandle::app
