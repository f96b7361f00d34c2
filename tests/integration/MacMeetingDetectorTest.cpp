/*
 * Tests the meeting detector's polling rules, the notification it posts, what it does with the
 * user's answers, its stored on/off switch, and a round trip through a desktop notification server
 * on the bus. The fixture wires fakes for the microphone, the running and front applications, the
 * notifier and a clock lambda that reads m_now. Each scenario step sets m_now and a World into
 * those fakes, performs one action, then checks detectedCall() and the total number of posted
 * notifications. User settings are redirected to a temporary folder, so the stored switch starts
 * unset in every test.
 */
#include "integration/MacMeetingDetector.h"

#include "integration/DBusNotifier.h"

#include "support/FakeInputDeviceCatalog.h"
#include "support/AwaitTask.h"
#include "support/FakeNotificationServer.h"
#include "support/FakeNotifier.h"
#include "support/FakeRunningApplications.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corvandle::integration {
namespace {

using Kind = FrontApplicationInfo::Kind;
using Authorization = NotificationAuthorization;

// Fixed instant that every step's offset is added to; offsets are seconds converted to
// milliseconds, so fractional offsets such as 899.9 keep their tenths.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
const QString kZoom = QStringLiteral("us.zoom.xos");
const QString kTeams = QStringLiteral("com.microsoft.teams2");
const QString kTeamsClassic = QStringLiteral("com.microsoft.teams");
const QString kSlack = QStringLiteral("com.tinyspeck.slackmacgap");
const QString kFirefox = QStringLiteral("org.mozilla.firefox");
const QString kChrome = QStringLiteral("com.google.Chrome");
// Name the detector reports for a call found in a browser window, taken from the detector's own
// constant so the expectations follow it.
const QString kWeb = QLatin1String(MacMeetingDetector::kBrowserCallName);

// What the desktop looks like at one moment.
struct World {
    // The defaults describe a desktop where a call is found as soon as a listed application
    // matches: microphone in use, no suppression, notifications allowed.
    bool microphoneInUse = true;
    QSet<QString> running;
    FrontApplicationInfo front;
    bool suppressed = false;
    Authorization notifications = Authorization::Authorized;
};

// Builds the default World with the given running set and front window; each helper below changes
// exactly one default on top of it.
World with(QSet<QString> running, FrontApplicationInfo front = {})
{
    World world;
    world.running = std::move(running);
    world.front = std::move(front);
    return world;
}
World microphoneIdle(QSet<QString> running)
{
    World world = with(std::move(running));
    world.microphoneInUse = false;
    return world;
}
World suppressed(QSet<QString> running)
{
    World world = with(std::move(running));
    world.suppressed = true;
    return world;
}
World notificationsDenied(QSet<QString> running)
{
    World world = with(std::move(running));
    world.notifications = Authorization::Denied;
    return world;
}
FrontApplicationInfo frontApp(const QString& identifier)
{
    // Kind::Other marks a window that is not the program's own; frontApp({}) gives a foreign front
    // window with an empty identifier.
    return {Kind::Other, identifier};
}
// The program's own window in front, with no identifier; a scenario below shows it leaves an
// existing browser detection in place.
const FrontApplicationInfo kOwnWindow{Kind::Own, {}};

enum class Action { Poll, Dismiss, SwitchOff, SwitchOn };

struct Expected {
    QString identifier; // empty: no call detected
    QString appName;
    double detectedAt = 0; // seconds after the start
};
// An empty identifier is what the loop reads as "no call must be detected"; the name and time in
// kNone are then never compared.
const Expected kNone{};

struct Step {
    double at; // seconds after the start
    World world;
    Action action;
    Expected expected;
    // Cumulative, because m_notifier.posted is cleared only once per scenario, not per step.
    int notificationsPosted; // in total so far
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

class MeetingDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settingsDir.isValid());
        // Points user-scope native settings at the temporary folder before any detector exists,
        // since a detector reads the stored switch when it is constructed.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    }

    std::unique_ptr<MacMeetingDetector> makeDetector()
    {
        // m_desktop is passed twice, serving both as the running-applications source and the
        // front-window source; the clock lambda reads m_now on every call, so a step moves the
        // detector's time by assigning it.
        auto detector = std::make_unique<MacMeetingDetector>(m_microphone, m_desktop, m_desktop, m_notifier,
                                                             [this] { return m_now; });
        // The suppression callback is asked on each poll, so a World can switch suppression on for
        // a single step.
        detector->setShouldSuppressDetection([this] { return m_suppressed; });
        return detector;
    }

    // Must run before the step's action, because the detector reads these fakes during that call.
    void setWorld(const World& world)
    {
        m_microphone.setDefaultInputRunning(world.microphoneInUse);
        m_desktop.running = world.running;
        m_desktop.front = world.front;
        m_suppressed = world.suppressed;
        m_notifier.authorization = world.notifications;
    }

    QTemporaryDir m_settingsDir;
    test::FakeInputDeviceCatalog m_microphone;
    test::FakeRunningApplications m_desktop;
    test::FakeNotifier m_notifier;
    QDateTime m_now = kStart;
    bool m_suppressed = false;
};

TEST_F(MeetingDetectorTest, PollsFollowTheRules)
{
    // Shared expectation for scenarios whose first poll finds the first listed application at
    // offset 0.
    const Expected zoomAt0{kZoom, QStringLiteral("Zoom"), 0};
    // Worked timings: the 900 s cool-down means a new application at 100 or 899.9 is reported
    // without posting, while 900 posts the second notification; a dismissal at 10 hides the call
    // until 10 + 1200 = 1210, where it counts as new and posts; with notifications denied at 0
    // nothing is posted, yet the detection at 100 still stays silent and 900 posts the first one.
    const Scenario scenarios[] = {
        {"an idle microphone clears the detection",
         {{0, with({kZoom}), Action::Poll, zoomAt0, 1},
          {5, microphoneIdle({kZoom}), Action::Poll, kNone, 1},
          {10, with({kZoom}), Action::Poll, {kZoom, QStringLiteral("Zoom"), 10}, 1}}},
        {"the table's order wins over the front window",
         {{0, with({kTeams, kZoom}, frontApp(kTeams)), Action::Poll, zoomAt0, 1}}},
        {"the new Teams comes before the classic one",
         {{0, with({kTeamsClassic, kTeams}), Action::Poll, {kTeams, QStringLiteral("Microsoft Teams"), 0}, 1}}},
        {"a browser counts only in front",
         {{0, with({kFirefox}, frontApp(kFirefox)), Action::Poll, {kFirefox, kWeb, 0}, 1},
          {5, with({kFirefox}, frontApp({})), Action::Poll, kNone, 1},
          {10, with({kFirefox}), Action::Poll, kNone, 1}}},
        {"our own window in front keeps the browser call as it is",
         {{0, with({}, frontApp(kChrome)), Action::Poll, {kChrome, kWeb, 0}, 1},
          {5, with({}, kOwnWindow), Action::Poll, {kChrome, kWeb, 0}, 1},
          {10, with({}, frontApp(kChrome)), Action::Poll, {kChrome, kWeb, 0}, 1},
          {15, with({}, frontApp({})), Action::Poll, kNone, 1},
          {20, with({}, kOwnWindow), Action::Poll, kNone, 1}}},
        {"the same application keeps its detection time and posts nothing",
         {{0, with({kZoom}), Action::Poll, zoomAt0, 1}, {5, with({kZoom, kSlack}), Action::Poll, zoomAt0, 1}}},
        {"a new application within 900 s is detected without a notification",
         {{0, with({kZoom}), Action::Poll, zoomAt0, 1},
          {100, with({kSlack}), Action::Poll, {kSlack, QStringLiteral("Slack"), 100}, 1},
          {899.9, with({kZoom}), Action::Poll, {kZoom, QStringLiteral("Zoom"), 899.9}, 1},
          {900, with({kSlack}), Action::Poll, {kSlack, QStringLiteral("Slack"), 900}, 2}}},
        {"a refused notification still starts the cool-down",
         {{0, notificationsDenied({kZoom}), Action::Poll, zoomAt0, 0},
          {100, with({kSlack}), Action::Poll, {kSlack, QStringLiteral("Slack"), 100}, 0},
          {900, with({kZoom}), Action::Poll, {kZoom, QStringLiteral("Zoom"), 900}, 1}}},
        {"a dismissal keeps the call away for 1200 s, then it is new",
         {{0, with({kZoom}), Action::Poll, zoomAt0, 1},
          {10, with({kZoom}), Action::Dismiss, kNone, 1},
          {1209.9, with({kZoom}), Action::Poll, kNone, 1},
          {1210, with({kZoom}), Action::Poll, {kZoom, QStringLiteral("Zoom"), 1210}, 2}}},
        {"suppression clears at every poll",
         {{0, with({kZoom}), Action::Poll, zoomAt0, 1},
          {5, suppressed({kZoom}), Action::Poll, kNone, 1},
          {10, suppressed({kZoom}), Action::Poll, kNone, 1}}},
        {"the switch off clears at once and polls find nothing",
         {{0, with({kZoom}), Action::Poll, zoomAt0, 1},
          {1, with({kZoom}), Action::SwitchOff, kNone, 1},
          {5, with({kZoom}), Action::Poll, kNone, 1},
          {10, with({kZoom}), Action::SwitchOn, kNone, 1},
          {15, with({kZoom}), Action::Poll, {kZoom, QStringLiteral("Zoom"), 15}, 1}}},
    };
    // Each scenario gets a fresh detector over the same fixture fakes; its first step sets the
    // clock and World, so nothing carries over except the cleared posted list.
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        m_notifier.posted.clear();
        auto detector = makeDetector();
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(step.at);
            // For example, 899.9 becomes qint64(899900.0) = 899900 ms after kStart.
            m_now = kStart.addMSecs(qint64(step.at * 1000));
            setWorld(step.world);
            switch (step.action) {
            case Action::Poll: detector->detectCall(); break;
            case Action::Dismiss: detector->dismissDetection(); break;
            case Action::SwitchOff: detector->setAutoDetectEnabled(false); break;
            case Action::SwitchOn: detector->setAutoDetectEnabled(true); break;
            }
            // Runs any events queued by the action before the detector's state is read.
            QCoreApplication::processEvents();
            const auto& call = detector->detectedCall();
            if (step.expected.identifier.isEmpty()) {
                // The streamed message is evaluated only when the expectation fails, that is, only
                // when a call is present, so dereferencing call there is reached only with a
                // value.
                EXPECT_FALSE(call.has_value()) << call->appName.toStdString();
            } else {
                ASSERT_TRUE(call.has_value());
                EXPECT_EQ(call->bundleIdentifier, step.expected.identifier);
                EXPECT_EQ(call->appName, step.expected.appName);
                // Uses the same seconds-to-milliseconds conversion as the clock, so the expected
                // time equals m_now at the step that made the detection.
                EXPECT_EQ(call->detectedAt, kStart.addMSecs(qint64(step.expected.detectedAt * 1000)));
            }
            EXPECT_EQ(m_notifier.posted.size(), step.notificationsPosted);
        }
    }
}

TEST_F(MeetingDetectorTest, TheNotificationOffersToRecordTheDetectedApplication)
{
    auto detector = makeDetector();
    // Constructing the detector alone registers one notification category carrying one action.
    ASSERT_EQ(m_notifier.categories.size(), 1);
    const NotificationCategory& category = m_notifier.categories.first();
    EXPECT_EQ(category.identifier, QStringLiteral("CORVANDLE_MEETING_DETECTED"));
    ASSERT_EQ(category.actions.size(), 1);
    EXPECT_EQ(category.actions.first().identifier, QStringLiteral("CORVANDLE_START_RECORDING"));
    EXPECT_FALSE(category.actions.first().title.isEmpty());
    // The title must differ from its translation key, which shows the text was looked up rather
    // than passed through.
    EXPECT_NE(category.actions.first().title, QStringLiteral("notif.action.startRecording"));

    // 999 ms past kStart still has kStart's whole-second count, and that count is what the
    // identifier below ends with.
    m_now = kStart.addMSecs(999); // whole seconds, truncated
    setWorld(with({kZoom}));
    detector->detectCall();
    ASSERT_EQ(m_notifier.posted.size(), 1);
    const NotificationContent& content = m_notifier.posted.first();
    EXPECT_EQ(content.identifier, QStringLiteral("corvandle.mac.detected.1700000000"));
    EXPECT_TRUE(content.title.contains(QStringLiteral("Zoom"))) << content.title.toStdString();
    EXPECT_FALSE(content.body.isEmpty());
    EXPECT_NE(content.body, QStringLiteral("notif.meetingDetected.body"));
    EXPECT_TRUE(content.playsSound);
    EXPECT_EQ(content.categoryIdentifier, QStringLiteral("CORVANDLE_MEETING_DETECTED"));
    // The application's name travels in userInfo under "meetingApp"; the response test reads it
    // back from there.
    EXPECT_EQ(content.userInfo, (QVariantMap{{QStringLiteral("meetingApp"), QStringLiteral("Zoom")}}));
}

TEST_F(MeetingDetectorTest, ResponsesStartARecordingWithTheApplicationsName)
{
    auto detector = makeDetector();
    QStringList starts;
    // Records each title the detector asks to start a recording with.
    detector->setOnStartRecordingFromNotification([&](const QString& title) { starts.append(title); });

    struct Case {
        const char* name;
        QString action;
        QVariantMap userInfo;
        QStringList expected;
    };
    const QString start = QStringLiteral("CORVANDLE_START_RECORDING");
    const QString click = QStringLiteral("default");
    const QVariantMap zoom{{QStringLiteral("meetingApp"), QStringLiteral("Zoom")}};
    // The start action and a plain click both use the name from "meetingApp"; a missing or
    // non-text name falls back to a fixed title, and any other action starts nothing.
    const Case cases[] = {
        {"the start button", start, zoom, {QStringLiteral("Zoom")}},
        {"a click on the notification", click, zoom, {QStringLiteral("Zoom")}},
        {"a click on a reminder", click, {}, {QStringLiteral("Online Meeting")}},
        {"a name that is no text", start, {{QStringLiteral("meetingApp"), 42}}, {QStringLiteral("Online Meeting")}},
        {"another action", QStringLiteral("dismissed"), zoom, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        starts.clear();
        // All cases use the same notification identifier; only the action and userInfo vary.
        emit m_notifier.responded(NotificationResponse{QStringLiteral("corvandle.mac.detected.1"), c.action, c.userInfo});
        EXPECT_TRUE(starts.isEmpty()) << "the start runs from the event loop";
        QCoreApplication::processEvents();
        EXPECT_EQ(starts, c.expected);
    }

    // Nothing to call: nothing happens.
    detector->setOnStartRecordingFromNotification({});
    // With the callback cleared, a start response must pass without effect; the test only requires
    // that it returns.
    emit m_notifier.responded(NotificationResponse{QStringLiteral("x"), start, zoom});
    QCoreApplication::processEvents();
}

TEST_F(MeetingDetectorTest, TheSwitchIsStoredOnEveryAssignmentAndReadAtStart)
{
    // Key taken from the detector's constant so the test reads the same setting it writes.
    const QString key = QLatin1String(MacMeetingDetector::kAutoDetectMeetingsKey);
    {
        auto detector = makeDetector();
        // With no stored key the switch reads true.
        EXPECT_TRUE(detector->autoDetectEnabled());
        EXPECT_FALSE(QSettings().contains(key)) << "the default is not written back";
        int changes = 0;
        QObject::connect(detector.get(), &MacMeetingDetector::autoDetectEnabledChanged, [&] { ++changes; });
        // Assigning the value the switch already has still writes the key but emits no change
        // signal.
        detector->setAutoDetectEnabled(true);
        EXPECT_TRUE(QSettings().value(key).toBool());
        EXPECT_EQ(changes, 0);
        detector->setAutoDetectEnabled(false);
        EXPECT_EQ(changes, 1);
    }
    // A second detector, made after the first is destroyed, reads the stored false and then finds
    // nothing even with a listed application running.
    auto detector = makeDetector();
    EXPECT_FALSE(detector->autoDetectEnabled());
    setWorld(with({kZoom}));
    detector->detectCall();
    EXPECT_FALSE(detector->detectedCall());
}

// The desktop's notification server (a stand-in on the private session bus)
// carries the offer, and the user's clicks come back through it.
TEST_F(MeetingDetectorTest, ClicksOnTheDesktopsNotificationsStartARecording)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    test::FakeNotificationServer server;
    // Fails when another notification server already owns the name on the test bus.
    ASSERT_TRUE(server.start()) << "another notification server owns the name on the test bus";
    DBusNotifier notifier;
    EXPECT_EQ(test::awaitTask(notifier.requestAuthorization()), NotificationAuthorization::Authorized);
    // No suppression callback is set here, so detection depends only on the fakes.
    MacMeetingDetector detector(m_microphone, m_desktop, m_desktop, notifier, [this] { return m_now; });
    QStringList starts;
    detector.setOnStartRecordingFromNotification([&](const QString& title) { starts.append(title); });

    m_microphone.setDefaultInputRunning(true);
    m_desktop.running = {kZoom};
    detector.detectCall();
    // Posting goes over the bus asynchronously, so the test waits for the server to record the
    // call.
    ASSERT_TRUE(test::waitUntil([&] { return !server.calls().isEmpty(); }));
    const test::NotifyCall offer = server.calls().first();
    // Notification actions are sent as key/label pairs, so four entries hold two actions and index
    // 2 is the second action's key.
    ASSERT_EQ(offer.actions.size(), 4);
    EXPECT_EQ(offer.actions[2], QStringLiteral("CORVANDLE_START_RECORDING"));
    EXPECT_TRUE(offer.summary.contains(QStringLiteral("Zoom")));

    // The start button and the default click on the same notification each start one recording.
    server.emitActionInvoked(offer.id, QStringLiteral("CORVANDLE_START_RECORDING"));
    ASSERT_TRUE(test::waitUntil([&] { return starts.size() == 1; }));
    server.emitActionInvoked(offer.id, QStringLiteral("default"));
    ASSERT_TRUE(test::waitUntil([&] { return starts.size() == 2; }));

    // A click on another notification of the program (a calendar reminder).
    notifier.post({QStringLiteral("corvandle.mac.meeting.42"), QStringLiteral("Standup starts soon"), QString(), true,
                   QString(), {}});
    // The reminder is the second notification the server receives.
    ASSERT_TRUE(test::waitUntil([&] { return server.calls().size() == 2; }));
    server.emitActionInvoked(server.calls().last().id, QStringLiteral("default"));
    ASSERT_TRUE(test::waitUntil([&] { return starts.size() == 3; }));
    // The reminder carries no application name, so its click starts with the fallback title.
    EXPECT_EQ(starts, (QStringList{QStringLiteral("Zoom"), QStringLiteral("Zoom"), QStringLiteral("Online Meeting")}));
}

} // namespace
} // namespace corvandle::integration
