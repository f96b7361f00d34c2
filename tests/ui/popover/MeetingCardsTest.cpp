// The detected-call banner and the next-meeting card on the coordinator's
// detector, calendar and engine over fakes of their doors, without a window.

#include "support/AwaitTask.h"
#include "support/CoordinatorOnFakes.h"
#include "support/WaitUntil.h"
#include "ui/popover/DetectedCallBannerModel.h"
#include "ui/popover/NextMeetingCardModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvandle::ui {
namespace {

using integration::CalendarAuthorization;
using integration::CalendarEvent;
using test::CoordinatorOnFakes;
using test::meetingEvent;
using Kind = NextMeetingCardModel::Kind;

// Builds a coordinator on fakes through the rig. Its starter() records each title a card asks to
// record, and m_now is a clock the test can move forward.
class MeetingCardsTest : public testing::Test {
protected:
    RecordingStarter starter()
    {
        return [this](const QString& title) { m_started.append(title); };
    }

    CoordinatorOnFakes m_rig;
    // m_rig is declared before this member, so the rig exists when make() is called here.
    app::CorvandleMacCoordinator& m_coordinator = m_rig.make();
    QStringList m_started;
    // The cards read the time through a lambda over this member, so moving it moves their clock.
    QDateTime m_now = CoordinatorOnFakes::kNow;
};

TEST_F(MeetingCardsTest, BannerShowsTheDetectedCallWhileNothingRecords)
{
    DetectedCallBannerModel banner(m_coordinator.meetingDetector(), m_coordinator.audioEngine(), starter());
    QSignalSpy changes(&banner, &DetectedCallBannerModel::changed);
    EXPECT_FALSE(banner.shown());

    // An identifier of a Zoom client makes the banner name the call "Zoom". The spy sees exactly
    // one change when it appears.
    m_rig.detectCall(QStringLiteral("us.zoom.xos"));
    EXPECT_TRUE(banner.shown());
    EXPECT_EQ(banner.text(), QStringLiteral("Zoom call detected"));
    EXPECT_EQ(changes.size(), 1);

    // Recording hides the banner even though the call is still detected, which makes a second
    // change.
    m_rig.startRecording();
    ASSERT_TRUE(m_coordinator.meetingDetector().detectedCall()) << "the call is still detected";
    EXPECT_FALSE(banner.shown()) << "hidden while recording";
    EXPECT_EQ(changes.size(), 2);
    // A click that lands after the banner has gone is ignored while a recording runs.
    banner.record();
    EXPECT_TRUE(m_started.isEmpty()) << "a click as the banner goes starts nothing";
}

TEST_F(MeetingCardsTest, BannerRecordsTheCallItShowsOrDismissesIt)
{
    DetectedCallBannerModel banner(m_coordinator.meetingDetector(), m_coordinator.audioEngine(), starter());
    // An unknown identifier with a browser in front is titled "Google Meet / Web Call". The Zoom
    // identifier is titled "Zoom".
    m_rig.desktop.front = {integration::FrontApplicationInfo::Kind::Other, QStringLiteral("com.google.Chrome")};
    m_rig.detectCall(QStringLiteral("org.example.none"));
    ASSERT_TRUE(banner.shown());
    banner.record();
    m_rig.detectCall(QStringLiteral("us.zoom.xos"));
    banner.record();
    EXPECT_EQ(m_started, (QStringList{QStringLiteral("Google Meet / Web Call"), QStringLiteral("Zoom")}));

    banner.dismiss();
    EXPECT_FALSE(banner.shown());
    // After a dismissal, a fresh detection of the same ongoing call does not bring the banner
    // back.
    m_coordinator.meetingDetector().detectCall();
    EXPECT_FALSE(banner.shown()) << "the call goes on, the banner stays away";
}

// The card shows Connect without full access, Absent with access but no meeting ahead, and Meeting
// when one is ahead. Recording makes it Absent whatever the access is.
TEST(NextMeetingCard, KindFollowsAccessMeetingsAndRecording)
{
    const struct {
        const char* name;
        CalendarAuthorization access;
        bool meetingAhead;
        bool recording;
        Kind kind;
    } cases[] = {
        {"no access, meetings known", CalendarAuthorization::Denied, true, false, Kind::Connect},
        {"write-only access", CalendarAuthorization::WriteOnly, false, false, Kind::Connect},
        {"access, nothing ahead", CalendarAuthorization::FullAccess, false, false, Kind::Absent},
        {"access, a meeting", CalendarAuthorization::FullAccess, true, false, Kind::Meeting},
        {"recording", CalendarAuthorization::FullAccess, true, true, Kind::Absent},
        {"recording without access", CalendarAuthorization::Denied, false, true, Kind::Absent},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh rig and a fresh card, so no state carries over from one case to
        // the next.
        CoordinatorOnFakes rig;
        const app::CorvandleMacCoordinator& coordinator = rig.make();
        NextMeetingCardModel card(coordinator.calendarService(), coordinator.systemService(), coordinator.audioEngine(),
                                  {}, [] { return CoordinatorOnFakes::kNow; });
        const QList<CalendarEvent> events =
            c.meetingAhead ? QList<CalendarEvent>{meetingEvent(QStringLiteral("Standup"), 5)} : QList<CalendarEvent>{};
        // The meetings are always loaded with full access first. Cases with less access then take
        // it away, so "meetings known" can hold while access is missing.
        rig.setCalendar(CalendarAuthorization::FullAccess, events);
        if (c.access != CalendarAuthorization::FullAccess) {
            // Access taken away: a request that ends without it re-reads the status and
            // leaves the meetings the calendar already knew.
            rig.calendarStore.authorizationAfterRequest = c.access;
            test::awaitTask(coordinator.calendarService().requestAccess());
            // Checks that the meetings survived the loss of access, so the card's kind reflects
            // the access and not an empty list.
            ASSERT_EQ(coordinator.calendarService().upcomingMeetings().size(), events.size()) << c.name;
        }
        if (c.recording)
            rig.startRecording();
        EXPECT_EQ(card.kind(), c.kind) << c.name;
    }
}

TEST_F(MeetingCardsTest, MeetingNowAndLaterTellTheirTime)
{
    NextMeetingCardModel card(m_coordinator.calendarService(), m_coordinator.systemService(), m_coordinator.audioEngine(), starter(),
                              [this] { return m_now; });
    m_rig.setCalendar(CalendarAuthorization::FullAccess, {meetingEvent(QStringLiteral("Design review"), -10, 40)});
    const QString range = m_coordinator.calendarService().nextMeeting()->timeRangeText();
    EXPECT_TRUE(card.happeningNow());
    EXPECT_EQ(card.title(), QStringLiteral("Design review"));
    // A meeting that began 10 minutes ago reads "Now" ahead of its time range.
    EXPECT_EQ(card.timeLine(), QStringLiteral("Now · ") + range);

    m_rig.setCalendar(CalendarAuthorization::FullAccess, {meetingEvent(QStringLiteral("1:1"), 5)});
    const QString laterRange = m_coordinator.calendarService().nextMeeting()->timeRangeText();
    EXPECT_FALSE(card.happeningNow());
    EXPECT_EQ(card.timeLine(), QStringLiteral("In 5 min · ") + laterRange);

    // The minutes count down while the card stays on screen.
    QSignalSpy changes(&card, &NextMeetingCardModel::changed);
    // Moves the clock on by 150 seconds. A 1:1 that was 5 minutes away now reads "In 3 min", so a
    // part of a minute counts as a whole one.
    m_now = m_now.addSecs(150);
    card.refreshTimeLine();
    EXPECT_EQ(card.timeLine(), QStringLiteral("In 3 min · ") + laterRange);
    // A second refresh at the same time leaves the text as it is and emits nothing, so the spy
    // stays at one.
    card.refreshTimeLine();
    EXPECT_EQ(changes.size(), 1) << "only a moved text is announced";

    card.record();
    EXPECT_EQ(m_started, QStringList{QStringLiteral("1:1")});
}

TEST_F(MeetingCardsTest, ConnectAsksForAccessThenRefreshesThePermissionFlags)
{
    NextMeetingCardModel card(m_coordinator.calendarService(), m_coordinator.systemService(), m_coordinator.audioEngine(), starter(),
                              [this] { return m_now; });
    ASSERT_EQ(card.kind(), Kind::Connect);

    // Denied: the connect row stays.
    m_rig.calendarStore.authorizationAfterRequest = CalendarAuthorization::Denied;
    // The request is posted rather than run inside the click. It is counted only after waitUntil
    // lets events run.
    card.connectCalendar();
    EXPECT_EQ(m_rig.calendarStore.accessRequests, 0) << "the request runs after the click was handled";
    ASSERT_TRUE(test::waitUntil([&] { return m_rig.calendarStore.accessRequests == 1; }));
    // Lets the end of the denied request reach the card before its kind is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(card.kind(), Kind::Connect);
    EXPECT_FALSE(m_coordinator.systemService().calendarAuthorized());

    m_rig.calendarStore.authorizationAfterRequest = CalendarAuthorization::FullAccess;
    m_rig.calendarStore.storedEvents = {meetingEvent(QStringLiteral("Standup"), 20)};
    card.connectCalendar();
    ASSERT_TRUE(test::waitUntil([&] { return m_coordinator.systemService().calendarAuthorized(); }));
    EXPECT_EQ(card.kind(), Kind::Meeting);
    EXPECT_EQ(card.title(), QStringLiteral("Standup"));
    // Granting calendar access also leads to a single request for notification permission.
    EXPECT_EQ(m_rig.notifier.authorizationRequests, 1) << "notifications are asked for once access is granted";
}

} // namespace
} // namespace corvandle::ui
