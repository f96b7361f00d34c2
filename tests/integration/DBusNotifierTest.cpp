// The notification adapter against a notification server on the private
// session bus: what it sends, which answers it lets through, and what happens
// without a server.

#include "integration/DBusNotifier.h"

#include "support/AwaitTask.h"
#include "support/FakeNotificationServer.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvandle::integration;
using corvandle::test::awaitTask;
using corvandle::test::FakeNotificationServer;
using corvandle::test::NotifyCall;
using corvandle::test::waitUntil;

namespace corvandle::integration {
// Lets gtest print responses when a comparison of them fails; it sits in the type's own namespace
// so argument-dependent lookup finds it.
inline void PrintTo(const NotificationResponse& response, std::ostream* os)
{
    *os << "{" << response.notificationIdentifier.toStdString() << ", " << response.actionIdentifier.toStdString()
        << ", " << QVariant(response.userInfo).toString().toStdString() << response.userInfo.size() << " keys}";
}
} // namespace corvandle::integration

namespace {

const QString kCategory = QStringLiteral("CORVANDLE_MEETING_DETECTED");
const QString kStartAction = QStringLiteral("CORVANDLE_START_RECORDING");
// The default action id is expected first among the offered actions with an empty label, and in
// the signal of a click on the notification body.
const QString kDefault = QString::fromLatin1(Notifier::kDefaultActionIdentifier);

class DBusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANDLE_REQUIRE_TEST_ENV();
        ASSERT_TRUE(m_settingsDir.isValid());
        // Settings point to a fresh temporary folder and are cleared, so nothing stored by another
        // run can decide authorization; AServerOnTheBusIsAllItTakes checks that nothing gets
        // written there.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings().clear();
        m_notifier = std::make_unique<DBusNotifier>();
        // Every responded signal is recorded in arrival order, and tests compare the whole list.
        QObject::connect(m_notifier.get(), &Notifier::responded,
                         [this](const NotificationResponse& response) { m_responses.append(response); });
    }

    void startServer()
    {
        ASSERT_TRUE(m_server.start()) << "another notification server owns the name on the test bus";
    }

    // Posts and waits until the server has the call; returns it.
    NotifyCall postAndWait(const NotificationContent& content)
    {
        // The count taken before posting lets the wait spot the new call even when earlier calls
        // exist. If none arrives, the failure is recorded and value(before) returns a default
        // NotifyCall.
        const qsizetype before = m_server.calls().size();
        m_notifier->post(content);
        if (!waitUntil([&] { return m_server.calls().size() > before; }))
            ADD_FAILURE() << "the server never received " << content.identifier.toStdString();
        return m_server.calls().value(before);
    }

    // Every test that calls this expects the notifier to report Authorized, which needs a server
    // already started.
    void authorize() { EXPECT_EQ(awaitTask(m_notifier->requestAuthorization()), NotificationAuthorization::Authorized); }

    // Signals arrive in the order the bus passed them on: once this one is
    // routed, every signal sent before it has been seen (and dropped or routed).
    void waitForResponses(qsizetype count)
    {
        ASSERT_TRUE(waitUntil([&] { return m_responses.size() >= count; }));
    }

    QTemporaryDir m_settingsDir;
    FakeNotificationServer m_server;
    std::unique_ptr<DBusNotifier> m_notifier;
    QList<NotificationResponse> m_responses;
};

NotificationContent meetingDetected(const QString& identifier)
{
    // Positional fields: identifier, title, body, playsSound true, the meeting category, and
    // userInfo, which is expected back unchanged in each routed response.
    return {identifier, QStringLiteral("Zoom call"), QStringLiteral("Record it?"), true, kCategory,
            QVariantMap{{QStringLiteral("meetingApp"), QStringLiteral("Zoom")}}};
}

TEST_F(DBusNotifierTest, SendsAReminderWithTheDefaultActionTheSoundAndTheDesktopEntry)
{
    startServer();
    authorize();
    const NotifyCall call = postAndWait({QStringLiteral("corvandle.mac.meeting.abc"), QStringLiteral("Standup starts soon"),
                                         QStringLiteral("Open Corvandle to record it."), true, QString(), {}});
    EXPECT_EQ(call.appName, QStringLiteral("Corvandle"));
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.appIcon, QString());
    EXPECT_EQ(call.summary, QStringLiteral("Standup starts soon"));
    EXPECT_EQ(call.body, QStringLiteral("Open Corvandle to record it."));
    // Actions alternate identifier and label: the default action comes first with an empty label,
    // and this content's empty category adds nothing after it.
    EXPECT_EQ(call.actions, (QStringList{kDefault, QString()}));
    // desktop-entry is sent in both tests; sound-name appears here only because playsSound is
    // true.
    EXPECT_EQ(call.hints, (QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("corvandle")},
                                       {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}}));
    // -1 leaves the expiry to the server, as the desktop notification specification defines it.
    EXPECT_EQ(call.expireTimeout, -1);
}

TEST_F(DBusNotifierTest, OffersTheCategoryActionsAfterTheDefaultAndPlaysNoSoundUnlessAsked)
{
    startServer();
    authorize();
    // Two categories are set, but only the actions of the content's category may be offered;
    // OTHER's x must not show up.
    m_notifier->setCategories({{kCategory, {{kStartAction, QStringLiteral("Start recording")}}},
                               {QStringLiteral("OTHER"), {{QStringLiteral("x"), QStringLiteral("X")}}}});
    NotificationContent content = meetingDetected(QStringLiteral("corvandle.mac.detected.1"));
    content.playsSound = false;
    const NotifyCall call = postAndWait(content);
    EXPECT_EQ(call.actions, (QStringList{kDefault, QString(), kStartAction, QStringLiteral("Start recording")}));
    EXPECT_EQ(call.hints, (QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("corvandle")}}));
}

// Which signals become responses. Every case ends with a genuine body click
// on the notification as a marker, so a wrongly routed signal shows up first.
struct ResponseCase {
    const char* name;
    bool forged;       // sent by a client that does not own the server's name
    bool knownId;      // the id the server gave our notification
    // The action identifier carried by the signal, whether or not it was offered.
    const char* action;
    // Whether the signal must come out as a response before the marker.
    bool routed;
};

// Prints only the case name when gtest reports a parameter.
void PrintTo(const ResponseCase& c, std::ostream* os)
{
    *os << c.name;
}

class DBusNotifierResponseTest : public DBusNotifierTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(DBusNotifierResponseTest, RoutesOnlyTheOwnersSignalsForOurIdsAndActions)
{
    const ResponseCase& c = GetParam();
    startServer();
    authorize();
    m_notifier->setCategories({{kCategory, {{kStartAction, QStringLiteral("Start recording")}}}});
    const NotificationContent content = meetingDetected(QStringLiteral("corvandle.mac.detected.7"));
    const uint id = postAndWait(content).id;

    // id + 41 is an id the server did not give this notification.
    const uint signalled = c.knownId ? id : id + 41;
    const QString action = QString::fromLatin1(c.action);
    // A forged signal comes from a client other than the name's owner, while the same action and
    // id from the server itself would be routed.
    if (c.forged)
        FakeNotificationServer::forgeActionInvoked(signalled, action);
    else
        m_server.emitActionInvoked(signalled, action);
    // The marker: a body click from the owner on the known id, always routed, and sent after the
    // signal under test.
    m_server.emitActionInvoked(id, kDefault);

    QList<NotificationResponse> expected;
    if (c.routed)
        expected.append({content.identifier, action, content.userInfo});
    expected.append({content.identifier, kDefault, content.userInfo});
    // Waiting for as many responses as expected is enough: signals arrive in order, so a wrongly
    // routed one lands before the marker and makes the list differ.
    waitForResponses(expected.size());
    EXPECT_EQ(m_responses, expected);
}

// The name generator gives each case its own test name, such as actionButton.
INSTANTIATE_TEST_SUITE_P(
    Signals, DBusNotifierResponseTest,
    ::testing::Values(ResponseCase{"actionButton", false, true, "CORVANDLE_START_RECORDING", true},
                      ResponseCase{"bodyClick", false, true, "default", true},
                      ResponseCase{"unknownId", false, false, "default", false},
                      ResponseCase{"actionNotOffered", false, true, "delete-everything", false},
                      ResponseCase{"forgedByAnotherClient", true, true, "CORVANDLE_START_RECORDING", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DBusNotifierTest, TheSameIdentifierReplacesTheEarlierNotification)
{
    startServer();
    authorize();
    const QString identifier = QStringLiteral("corvandle.mac.meeting.daily");
    NotificationContent content{identifier, QStringLiteral("first"), QString(), true, QString(), {}};
    const uint first = postAndWait(content).id;
    content.title = QStringLiteral("second");
    // Posting the same identifier again passes the id the server gave the first post as
    // replacesId.
    EXPECT_EQ(postAndWait(content).replacesId, first);

    // Posted again before the server answered: the newest content waits for the
    // id and replaces; the one in between is never shown.
    const QString other = QStringLiteral("corvandle.mac.meeting.burst");
    // Three posts under one identifier go out at once, so the second and third are made while the
    // first is still waiting for its id.
    for (const char* title : {"burst 1", "burst 2", "burst 3"})
        m_notifier->post({other, QString::fromLatin1(title), QString(), true, QString(), {}});
    // The wait ends once the server's latest call shows burst 3, the newest content.
    ASSERT_TRUE(waitUntil([&] { return m_server.calls().last().summary == QStringLiteral("burst 3"); }));
    QList<NotifyCall> burst;
    for (const NotifyCall& call : m_server.calls()) {
        if (call.summary.startsWith(QStringLiteral("burst")))
            burst.append(call);
    }
    // Exactly two calls reach the server: burst 1 as a new notification, then burst 3 replacing it
    // by id; burst 2 is never sent.
    ASSERT_EQ(burst.size(), 2);
    EXPECT_EQ(burst[0].summary, QStringLiteral("burst 1"));
    EXPECT_EQ(burst[0].replacesId, 0u);
    EXPECT_EQ(burst[1].replacesId, burst[0].id);
}

TEST_F(DBusNotifierTest, ForgetsANotificationTheServerClosed)
{
    startServer();
    authorize();
    const NotificationContent closed = meetingDetected(QStringLiteral("corvandle.mac.detected.closed"));
    const uint closedId = postAndWait(closed).id;
    const NotificationContent open = meetingDetected(QStringLiteral("corvandle.mac.detected.open"));
    const uint openId = postAndWait(open).id;

    // The server reports the first notification closed, then a click on it and a click on the open
    // one follow; only the second may become a response.
    m_server.emitNotificationClosed(closedId);
    m_server.emitActionInvoked(closedId, kDefault);
    m_server.emitActionInvoked(openId, kDefault);
    // One response suffices to wait for: the click on the closed id was sent first, so it has been
    // dropped by the time the open one is seen.
    waitForResponses(1);
    EXPECT_EQ(m_responses, (QList<NotificationResponse>{{open.identifier, kDefault, open.userInfo}}));
    // Posted anew, it is a new notification, not a replacement of the closed one.
    EXPECT_EQ(postAndWait(closed).replacesId, 0u);
}

TEST_F(DBusNotifierTest, IdsOfAServerThatWentAwayMeanNothingToItsSuccessor)
{
    startServer();
    authorize();
    const uint oldId = postAndWait(meetingDetected(QStringLiteral("corvandle.mac.detected.old"))).id;
    m_server.stop();

    FakeNotificationServer successor;
    ASSERT_TRUE(successor.start());
    // A click on the old id from the new server, sent before anything is posted to it, must bring
    // no response.
    successor.emitActionInvoked(oldId, kDefault);
    const qsizetype before = successor.calls().size();
    const NotificationContent fresh = meetingDetected(QStringLiteral("corvandle.mac.detected.new"));
    m_notifier->post(fresh);
    ASSERT_TRUE(waitUntil([&] { return successor.calls().size() > before; }));
    // The marker click on the id the successor gave the fresh post; it must be the only response.
    successor.emitActionInvoked(successor.calls().last().id, kDefault);
    waitForResponses(1);
    EXPECT_EQ(m_responses, (QList<NotificationResponse>{{fresh.identifier, kDefault, fresh.userInfo}}));
}

// Nothing is asked of the user first: with a server on the bus notifications
// are authorized from the start, in this run and the next.
TEST_F(DBusNotifierTest, AServerOnTheBusIsAllItTakes)
{
    startServer();
    // The status is read without any request for authorization first.
    EXPECT_EQ(awaitTask(m_notifier->authorizationStatus()), NotificationAuthorization::Authorized);
    const NotifyCall call = postAndWait(
        {QStringLiteral("corvandle.mac.meeting.early"), QStringLiteral("early"), QString(), true, {}, {}});
    EXPECT_EQ(call.summary, QStringLiteral("early"));
    EXPECT_TRUE(QSettings().allKeys().isEmpty()) << "no consent is stored";
    // A second notifier, created while the settings are still empty, must also report Authorized.
    DBusNotifier nextRun;
    EXPECT_EQ(awaitTask(nextRun.authorizationStatus()), NotificationAuthorization::Authorized);
}

TEST_F(DBusNotifierTest, WithoutAServerNotificationsAreDeniedAndNothingIsPosted)
{
    // The test needs a bus where no notification server can be started by activation; otherwise
    // the denial below would not hold.
    const QStringList activatable =
        QDBusConnection::sessionBus().interface()->activatableServiceNames().value();
    ASSERT_FALSE(activatable.contains(QString::fromLatin1(DBusNotifier::kServiceName)))
        << "a notification server can be started on the test bus";

    EXPECT_EQ(awaitTask(m_notifier->requestAuthorization()), NotificationAuthorization::Denied);
    // Posted while no server owns the name; the final check that the server saw one call shows
    // this post is not sent later.
    m_notifier->post({QStringLiteral("corvandle.mac.meeting.lost"), QStringLiteral("lost"), QString(), true, {}, {}});
    // A later round trip on the same connection: the post has met the bus by then.
    EXPECT_EQ(awaitTask(m_notifier->authorizationStatus()), NotificationAuthorization::Denied);

    startServer();
    EXPECT_EQ(awaitTask(m_notifier->authorizationStatus()), NotificationAuthorization::Authorized);
    const NotifyCall call = postAndWait(
        {QStringLiteral("corvandle.mac.meeting.found"), QStringLiteral("found"), QString(), true, {}, {}});
    EXPECT_EQ(call.summary, QStringLiteral("found"));
    // Only the post made after the server started reaches it.
    EXPECT_EQ(m_server.calls().size(), 1);
}

} // namespace
