// The calendar service on a fake store, a fake notification door and a clock
// the test moves: which meetings are listed, how each is built, when a reminder
// is posted, the reminder switch, access, and refreshes that never interleave.

#include "common/Texts.h"
#include "integration/MacCalendarService.h"

#include "support/AwaitTask.h"
#include "support/FakeCalendarSource.h"
#include "support/FakeNotifier.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvandle::integration;
using corvandle::library::MacUpcomingMeeting;
using corvandle::test::awaitTask;
using corvandle::test::FakeCalendarSource;
using corvandle::test::FakeNotifier;
using corvandle::test::ScopedEnvironment;
using corvandle::test::waitUntil;

namespace {

// Every event time is built from this instant. The service's clock returns m_now, which starts
// here, so results never depend on the real time.
const QDateTime kNow(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC);
// This is the settings key the service reads for its reminder switch. Tests write, read and remove
// it directly through QSettings.
const QString kReminderKey = QString::fromLatin1(MacCalendarService::kReminderEnabledKey);

// Builds a timed, not all-day, event placed relative to kNow. It lasts 30 minutes unless given
// another length.
CalendarEvent timedEvent(const QString& id, const QString& title, double startsInSeconds,
                         double lastsSeconds = 1800)
{
    CalendarEvent event;
    event.eventIdentifier = id;
    event.title = title;
    // Seconds are doubles turned into milliseconds and truncated by qint64. For example, 0.5
    // becomes 500 ms and 90.5 becomes 90500 ms, which lets the reminder cases probe just inside
    // and outside a boundary.
    event.startDate = kNow.addMSecs(qint64(startsInSeconds * 1000));
    event.endDate = event.startDate.addMSecs(qint64(lastsSeconds * 1000));
    event.calendarTitle = QStringLiteral("Work");
    return event;
}

// Keeps the list order, so a whole listing and its sorting can be checked in one comparison.
QStringList idsOf(const QList<MacUpcomingMeeting>& meetings)
{
    QStringList ids;
    for (const MacUpcomingMeeting& meeting : meetings)
        ids.append(meeting.id);
    return ids;
}

// A caller of a refresh that notes when it resumed.
QCoro::Task<> refreshAndMark(MacCalendarService* service, bool* done)
{
    // done is set only after the awaited refresh has resumed this caller. Tests can then tell
    // which waiting callers were released, and the bool must outlive the task.
    co_await service->refreshUpcomingMeetings();
    *done = true;
}

class MacCalendarServiceTest : public ::testing::Test {
protected:
    // Each test gets its own empty settings folder, so the reminder switch starts missing. The
    // fake store grants full access unless a test changes it.
    void SetUp() override
    {
        ASSERT_TRUE(m_settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings().clear();
        m_store.authorization = CalendarAuthorization::FullAccess;
    }

    // The clock lambda captures this and reads m_now, so assigning m_now later moves time for
    // every later refresh of the service.
    std::unique_ptr<MacCalendarService> makeService()
    {
        auto service = std::make_unique<MacCalendarService>(m_store, m_notifier, [this] { return m_now; });
        // Let the first refresh, queued by the constructor, run and end.
        QCoreApplication::processEvents();
        // No held queries means the constructor's refresh has finished. EXPECT is used rather than
        // ASSERT because this function returns a value.
        EXPECT_TRUE(waitUntil([&] { return m_store.heldQueries() == 0; }));
        return service;
    }

    // Blocks until the refresh task has ended, so its effects can be checked on the next line.
    void refresh(MacCalendarService& service) { awaitTask(service.refreshUpcomingMeetings()); }

    // Lists the identifiers of every reminder the fake notifier received, in posting order.
    QStringList reminderIdentifiers() const
    {
        QStringList identifiers;
        for (const NotificationContent& content : m_notifier.posted)
            identifiers.append(content.identifier);
        return identifiers;
    }

    // Declared first, so the LANGUAGE override is set before the other members are built and
    // restored after they are gone.
    ScopedEnvironment m_language{"LANGUAGE", "en_US"};
    QTemporaryDir m_settingsDir;
    FakeCalendarSource m_store;
    FakeNotifier m_notifier;
    QDateTime m_now = kNow;
};

// The query covers one hour back to one day ahead. Of the eleven events, the all-day one is
// dropped, and "endedNow" is dropped because it ends exactly at kNow. That leaves nine, and after
// sorting by start the ninth ("late", at nine hours) is cut. "long" began two hours ago but ends
// in thirty minutes, so it stays and comes first.
TEST_F(MacCalendarServiceTest, ListsTheEightEarliestTimedMeetingsThatHaveNotEnded)
{
    CalendarEvent allDay = timedEvent(QStringLiteral("holiday"), QStringLiteral("Holiday"), -9 * 3600, 86400);
    allDay.isAllDay = true;
    m_store.storedEvents = {
        timedEvent(QStringLiteral("late"), QStringLiteral("Late"), 9 * 3600),
        allDay,
        timedEvent(QStringLiteral("endedNow"), QStringLiteral("Ended"), -1800, 1800),
        timedEvent(QStringLiteral("long"), QStringLiteral("Workshop"), -2 * 3600, 2.5 * 3600),
        timedEvent(QStringLiteral("sameStartA"), QStringLiteral("A"), 3600),
        timedEvent(QStringLiteral("sameStartB"), QStringLiteral("B"), 3600),
        timedEvent(QStringLiteral("m2"), QStringLiteral("M2"), 2 * 3600),
        timedEvent(QStringLiteral("m3"), QStringLiteral("M3"), 3 * 3600),
        timedEvent(QStringLiteral("m4"), QStringLiteral("M4"), 4 * 3600),
        timedEvent(QStringLiteral("m5"), QStringLiteral("M5"), 5 * 3600),
        timedEvent(QStringLiteral("soon"), QStringLiteral("Soon"), 600),
    };
    auto service = makeService();

    ASSERT_FALSE(m_store.queries.isEmpty());
    EXPECT_EQ(m_store.queries.last().start, kNow.addSecs(-3600));
    EXPECT_EQ(m_store.queries.last().end, kNow.addSecs(86400));
    // Nine qualify; the latest one is cut; equal starts keep the store's order.
    EXPECT_EQ(idsOf(service->upcomingMeetings()),
              (QStringList{"long", "soon", "sameStartA", "sameStartB", "m2", "m3", "m4", "m5"}));
    // The running meeting is also the next one, so nextMeeting() does not skip a meeting that has
    // already started.
    const MacUpcomingMeeting running = service->upcomingMeetings().first();
    EXPECT_TRUE(running.isHappeningNow);
    EXPECT_FALSE(service->upcomingMeetings().at(1).isHappeningNow);
    EXPECT_EQ(service->nextMeeting(), running);
}

// makeUpcomingMeeting is called with a "now" one minute before each start, so no case is running.
// A missing or empty id is replaced by the trimmed title, a "-" and the start in seconds with one
// decimal. For example, title " Sync " gives "Sync-1741942800.0", and a blank title with 500 ms
// more gives "-1741942800.5". An occurrence is appended after "@". A blank or missing title
// becomes the fallback title shown in the cases.
TEST_F(MacCalendarServiceTest, BuildsEachMeetingFromItsEvent)
{
    // A whole number of seconds, so the generated ids end in ".0" unless milliseconds are added.
    const QDateTime wholeSecond = QDateTime::fromSecsSinceEpoch(1741942800, Qt::UTC);
    const struct {
        const char* name;
        std::optional<QString> id;
        QString occurrence;
        std::optional<QString> title;
        QDateTime start;
        const char* expectedId;
        QString expectedTitle;
    } cases[] = {
        {"trimmed title", QStringLiteral("e1"), {}, QStringLiteral(" \n Standup\t\n"), wholeSecond, "e1",
         QStringLiteral("Standup")},
        {"blank title", QStringLiteral("e2"), {}, QStringLiteral("   "), wholeSecond, "e2", QStringLiteral("日程会议")},
        {"missing title", QStringLiteral("e3"), {}, std::nullopt, wholeSecond, "e3", QStringLiteral("日程会议")},
        {"missing id, whole second", std::nullopt, {}, QStringLiteral(" Sync "), wholeSecond, "Sync-1741942800.0",
         QStringLiteral("Sync")},
        {"missing id and title, fraction", std::nullopt, {}, QStringLiteral(" "), wholeSecond.addMSecs(500),
         "-1741942800.5", QStringLiteral("日程会议")},
        {"empty id", QString(), {}, QStringLiteral("Sync"), wholeSecond, "Sync-1741942800.0", QStringLiteral("Sync")},
        {"occurrence of a recurring event", QStringLiteral("daily"), QStringLiteral("20250314T100000"),
         QStringLiteral("Daily"), wholeSecond, "daily@20250314T100000", QStringLiteral("Daily")},
    };
    for (const auto& c : cases) {
        CalendarEvent event;
        event.eventIdentifier = c.id;
        event.occurrenceIdentifier = c.occurrence;
        event.title = c.title;
        event.startDate = c.start;
        event.endDate = c.start.addSecs(1800);
        event.calendarTitle = QStringLiteral("Personal");
        // Each case carries a Zoom link in the location, so meetingURL is expected from it every
        // time.
        event.location = QStringLiteral("https://zoom.us/j/42");
        const MacUpcomingMeeting meeting = MacCalendarService::makeUpcomingMeeting(event, c.start.addSecs(-60));
        EXPECT_EQ(meeting.id, QString::fromUtf8(c.expectedId)) << c.name;
        EXPECT_EQ(meeting.title, c.expectedTitle) << c.name;
        EXPECT_EQ(meeting.startDate, event.startDate) << c.name;
        EXPECT_EQ(meeting.endDate, event.endDate) << c.name;
        EXPECT_EQ(meeting.calendarTitle, QStringLiteral("Personal")) << c.name;
        EXPECT_EQ(meeting.meetingURL, QUrl(QStringLiteral("https://zoom.us/j/42"))) << c.name;
        EXPECT_FALSE(meeting.isHappeningNow) << c.name;
    }
}

// Both occurrences share the event id "daily" and differ only in the part after "@". Today's
// starts 60 s after kNow and is reminded by the constructor's refresh. Tomorrow's starts at
// kNow+86340 s.
TEST_F(MacCalendarServiceTest, OccurrencesOfARecurringMeetingAreListedAndRemindedApart)
{
    CalendarEvent today = timedEvent(QStringLiteral("daily"), QStringLiteral("Daily"), 60, 900);
    today.occurrenceIdentifier = QStringLiteral("20250314T090100Z");
    CalendarEvent tomorrow = timedEvent(QStringLiteral("daily"), QStringLiteral("Daily"), 86400 + 60 - 120, 900);
    tomorrow.occurrenceIdentifier = QStringLiteral("20250315T085900Z");
    m_store.storedEvents = {today, tomorrow};
    auto service = makeService();
    EXPECT_EQ(idsOf(service->upcomingMeetings()),
              (QStringList{"daily@20250314T090100Z", "daily@20250315T085900Z"}));

    // Moving to kNow+86280 puts tomorrow's occurrence 60 s ahead. Its reminder id differs from
    // today's, so it is posted rather than treated as already sent.
    m_now = kNow.addSecs(86400 - 120);
    refresh(*service);
    EXPECT_EQ(reminderIdentifiers(), (QStringList{"corvandle.mac.meeting.daily@20250314T090100Z",
                                                  "corvandle.mac.meeting.daily@20250315T085900Z"}));
}

// The reminder window is more than 0 s and at most 90 s before the start. 90 and 0.5 are inside;
// 90.5, exactly 0 and a start already past are outside.
TEST_F(MacCalendarServiceTest, RemindsOfAMeetingThatStartsWithinNinetySeconds)
{
    const struct {
        double startsIn;
        bool reminded;
    } cases[] = {{90, true}, {40, true}, {0.5, true}, {90.5, false}, {100, false}, {0, false}, {-10, false}};
    // Each pass builds a fresh service over new events and clears the posted list. The previous
    // service is destroyed at the end of its pass.
    for (const auto& c : cases) {
        m_notifier.posted.clear();
        m_store.storedEvents = {timedEvent(QStringLiteral("standup"), QStringLiteral("Standup"), c.startsIn)};
        auto service = makeService();
        EXPECT_EQ(m_notifier.posted.size(), c.reminded ? 1 : 0) << c.startsIn << " s before the start";
    }
}

// At construction the meeting is 100 s away, too early for a reminder. At +60 s it is 40 s away
// and is posted. At +80 s it is 20 s away, and nothing new is posted because this meeting was
// already reminded.
TEST_F(MacCalendarServiceTest, PostsTheReminderOnceWithItsTexts)
{
    m_store.storedEvents = {timedEvent(QStringLiteral("standup"), QStringLiteral("Standup"), 100)};
    auto service = makeService();
    EXPECT_TRUE(m_notifier.posted.isEmpty());

    m_now = kNow.addSecs(60); // the next refresh: 40 s before the start
    refresh(*service);
    m_now = kNow.addSecs(80);
    refresh(*service);
    ASSERT_EQ(m_notifier.posted.size(), 1);
    const NotificationContent& reminder = m_notifier.posted.first();
    EXPECT_EQ(reminder.identifier, QStringLiteral("corvandle.mac.meeting.standup"));
    EXPECT_EQ(reminder.title, QStringLiteral("Standup starts soon"));
    EXPECT_EQ(reminder.body, QStringLiteral("Click to start recording."));
    EXPECT_TRUE(reminder.playsSound);
    EXPECT_TRUE(reminder.categoryIdentifier.isEmpty());
    EXPECT_TRUE(reminder.userInfo.isEmpty());

    // The texts of the language installed at start-up (the test main installs English).
    ASSERT_TRUE(corvandle::texts::install(corvandle::texts::Language::SimplifiedChinese));
    m_store.storedEvents = {timedEvent(QStringLiteral("retro"), QStringLiteral("复盘"), 150)};
    refresh(*service);
    corvandle::texts::install(corvandle::texts::Language::English);
    ASSERT_EQ(m_notifier.posted.size(), 2);
    EXPECT_EQ(m_notifier.posted.last().title, QStringLiteral("复盘 即将开始"));
}

// A meeting whose start has passed is marked as happening now. It gets no reminder because its
// start is not ahead.
TEST_F(MacCalendarServiceTest, AMeetingAlreadyRunningIsListedButNeverReminded)
{
    m_store.storedEvents = {timedEvent(QStringLiteral("long"), QStringLiteral("Workshop"), -2 * 3600, 2.5 * 3600)};
    auto service = makeService();
    ASSERT_EQ(service->upcomingMeetings().size(), 1);
    EXPECT_TRUE(service->upcomingMeetings().first().isHappeningNow);
    EXPECT_TRUE(m_notifier.posted.isEmpty());
}

// With the switch stored as off before construction, the meeting 60 s away is still listed but not
// reminded.
TEST_F(MacCalendarServiceTest, TheReminderSwitchIsStoredAndTurningItOnRefreshesAtOnce)
{
    QSettings().setValue(kReminderKey, false);
    m_store.storedEvents = {timedEvent(QStringLiteral("standup"), QStringLiteral("Standup"), 60)};
    auto service = makeService();
    EXPECT_FALSE(service->reminderEnabled());
    EXPECT_EQ(service->upcomingMeetings().size(), 1);
    EXPECT_TRUE(m_notifier.posted.isEmpty());

    const qsizetype queries = m_store.queries.size();
    // Turning the switch on writes the setting and queues exactly one extra query. The refresh
    // runs asynchronously, hence the wait for the post.
    service->setReminderEnabled(true);
    EXPECT_TRUE(QSettings().value(kReminderKey).toBool());
    ASSERT_TRUE(waitUntil([&] { return m_notifier.posted.size() == 1; }));
    EXPECT_EQ(m_store.queries.size(), queries + 1);

    // Off: stored, and nothing else happens.
    service->setReminderEnabled(false);
    // Gives any queued work the chance to run, so an unexpected refresh would show up in the query
    // count.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QSettings().value(kReminderKey, true).toBool());
    EXPECT_EQ(m_store.queries.size(), queries + 1);

    // Each assignment is applied, also one of the same value.
    QSettings().remove(kReminderKey);
    // The key was removed, and the value's default of true would show if this assignment skipped
    // the write because the service already held false.
    service->setReminderEnabled(false);
    EXPECT_FALSE(QSettings().value(kReminderKey, true).toBool());
}

// With no stored key the switch reads as on, and the constructor does not store that default.
TEST_F(MacCalendarServiceTest, AMissingSwitchReadsAsOnAndIsNotWrittenBack)
{
    auto service = makeService();
    EXPECT_TRUE(service->reminderEnabled());
    EXPECT_FALSE(QSettings().contains(kReminderKey));
}

// With access, a meeting 60 s away is listed and reminded once.
TEST_F(MacCalendarServiceTest, WithoutAccessTheListEmptiesAndTheStoreIsNotAsked)
{
    m_store.storedEvents = {timedEvent(QStringLiteral("standup"), QStringLiteral("Standup"), 60)};
    auto service = makeService();
    ASSERT_EQ(service->upcomingMeetings().size(), 1);
    ASSERT_EQ(m_notifier.posted.size(), 1);

    // WriteOnly counts as no access just like the other three statuses. Each refresh reports the
    // store's status, empties the list and next meeting, and sends no query.
    for (const auto status : {CalendarAuthorization::Denied, CalendarAuthorization::WriteOnly,
                              CalendarAuthorization::Restricted, CalendarAuthorization::NotDetermined}) {
        m_store.authorization = status;
        const qsizetype queries = m_store.queries.size();
        refresh(*service);
        EXPECT_EQ(service->authorizationStatus(), status);
        EXPECT_FALSE(service->hasCalendarAccess());
        EXPECT_TRUE(service->upcomingMeetings().isEmpty());
        EXPECT_FALSE(service->nextMeeting());
        EXPECT_EQ(m_store.queries.size(), queries);
    }
    // No status change posts another reminder.
    EXPECT_EQ(m_notifier.posted.size(), 1);
}

// The store stays Denied after asking. The service asks once, sends no notification-permission
// request, runs no query and leaves the earlier list as it was.
TEST_F(MacCalendarServiceTest, AccessStillDeniedAfterTheRequestAsksForNoNotificationPermission)
{
    m_store.storedEvents = {timedEvent(QStringLiteral("standup"), QStringLiteral("Standup"), 600)};
    auto service = makeService();
    const QList<MacUpcomingMeeting> before = service->upcomingMeetings();
    ASSERT_EQ(before.size(), 1);

    m_store.authorizationAfterRequest = CalendarAuthorization::Denied;
    const qsizetype queries = m_store.queries.size();
    awaitTask(service->requestAccess());
    EXPECT_EQ(m_store.accessRequests, 1);
    EXPECT_EQ(service->authorizationStatus(), CalendarAuthorization::Denied);
    EXPECT_EQ(service->upcomingMeetings(), before);
    EXPECT_EQ(m_notifier.authorizationRequests, 0);
    EXPECT_EQ(m_store.queries.size(), queries);
}

// Starting as NotDetermined, the constructor's refresh lists nothing. Once the request leaves full
// access, notification permission is asked once and the stored meeting appears.
TEST_F(MacCalendarServiceTest, GrantedAccessAsksForNotificationsThenRefreshes)
{
    m_store.authorization = CalendarAuthorization::NotDetermined;
    m_store.storedEvents = {timedEvent(QStringLiteral("standup"), QStringLiteral("Standup"), 600)};
    auto service = makeService();
    EXPECT_EQ(service->authorizationStatus(), CalendarAuthorization::NotDetermined);
    EXPECT_TRUE(service->upcomingMeetings().isEmpty());

    awaitTask(service->requestAccess());
    EXPECT_EQ(service->authorizationStatus(), CalendarAuthorization::FullAccess);
    EXPECT_TRUE(service->hasCalendarAccess());
    EXPECT_EQ(m_notifier.authorizationRequests, 1);
    EXPECT_EQ(idsOf(service->upcomingMeetings()), QStringList{"standup"});
}

// holdQueries keeps each store query pending until releaseQueries. The first call starts a run
// with one held query, and the two calls made during it add no query.
TEST_F(MacCalendarServiceTest, RefreshesNeverInterleaveAndRequestsDuringOneRunItOnceMore)
{
    auto service = makeService();
    m_store.holdQueries = true;
    const qsizetype queries = m_store.queries.size();

    bool firstDone = false;
    bool secondDone = false;
    bool thirdDone = false;
    // The task objects are kept in locals, so each caller stays alive until it resumes.
    auto first = refreshAndMark(service.get(), &firstDone);
    ASSERT_EQ(m_store.heldQueries(), 1);
    m_store.storedEvents = {timedEvent(QStringLiteral("added"), QStringLiteral("Added"), 600)};
    auto second = refreshAndMark(service.get(), &secondDone);
    auto third = refreshAndMark(service.get(), &thirdDone);
    EXPECT_EQ(m_store.heldQueries(), 1);
    EXPECT_EQ(m_store.queries.size(), queries + 1);

    // Releasing ends the first run. Only one rerun starts for both later callers, and it reads the
    // events replaced after the first query began.
    m_store.releaseQueries();
    // The run in flight ends; one rerun covers both later requests.
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(m_store.heldQueries(), 1);
    EXPECT_FALSE(secondDone);
    EXPECT_FALSE(thirdDone);
    // Releasing the rerun's query resumes both waiting callers together, for two queries in all.
    m_store.releaseQueries();
    ASSERT_TRUE(waitUntil([&] { return secondDone && thirdDone; }));
    EXPECT_EQ(m_store.queries.size(), queries + 2);
    EXPECT_EQ(idsOf(service->upcomingMeetings()), QStringList{"added"});
}

// The service is destroyed while one caller's query is held and a second caller waits. Releasing
// the store must still let both callers resume, so the flags and task objects outlive the service.
TEST_F(MacCalendarServiceTest, AServiceDestroyedWhileARefreshWaitsLeavesItsCallersToEnd)
{
    auto service = makeService();
    m_store.holdQueries = true;
    bool firstDone = false;
    bool secondDone = false;
    auto first = refreshAndMark(service.get(), &firstDone);
    auto second = refreshAndMark(service.get(), &secondDone);
    service.reset();
    m_store.releaseQueries();
    EXPECT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
}

// Optional fields keep "absent" apart from "empty text". An empty expected value means no link is
// detected.
struct LinkCase {
    const char* name;
    std::optional<QUrl> url;
    std::optional<QString> location;
    std::optional<QString> notes;
    std::optional<QUrl> expected;
};

// The event URL is used only when its host is a known meeting service. Otherwise the first meeting
// link in the location, then in the notes, is taken, and links to other hosts are skipped. An
// upper-case host still matches and comes back in lower case. A scheme-less
// "teams.live.com/meet/1" is taken with https while "x.com/a" is passed over.
TEST(MacCalendarServiceLinks, TakesTheEventURLThenTheFirstMeetingLinkInLocationAndNotes)
{
    const LinkCase cases[] = {
        {"event URL of a meeting service wins", QUrl("https://meet.google.com/abc-defg-hij"), std::nullopt,
         QStringLiteral("https://zoom.us/j/1"), QUrl("https://meet.google.com/abc-defg-hij")},
        {"event URL elsewhere is ignored", QUrl("https://example.com/agenda"), std::nullopt,
         QStringLiteral("Join: https://zoom.us/j/1"), QUrl("https://zoom.us/j/1")},
        {"location before notes", std::nullopt, QStringLiteral("https://acme.webex.com/meet/x"),
         QStringLiteral("https://zoom.us/j/1"), QUrl("https://acme.webex.com/meet/x")},
        {"links of other hosts are skipped", std::nullopt, QStringLiteral("Room 4, https://maps.example.com/r4"),
         QStringLiteral("Agenda https://docs.example.com then https://teams.microsoft.com/l/meetup-join/19"),
         QUrl("https://teams.microsoft.com/l/meetup-join/19")},
        {"upper-case host", std::nullopt, QStringLiteral("HTTPS://US02WEB.ZOOM.US/j/9"), std::nullopt,
         QUrl("https://us02web.zoom.us/j/9")},
        {"each of the services", std::nullopt, std::nullopt,
         QStringLiteral("x.com/a teams.live.com/meet/1"), QUrl("https://teams.live.com/meet/1")},
        {"no location and no notes", QUrl("https://example.com"), std::nullopt, std::nullopt, std::nullopt},
        {"empty texts", std::nullopt, QString(), QString(), std::nullopt},
        {"no meeting link", std::nullopt, QStringLiteral("Room 4"), QStringLiteral("https://example.com"),
         std::nullopt},
    };
    for (const LinkCase& c : cases) {
        CalendarEvent event;
        event.url = c.url;
        event.location = c.location;
        event.notes = c.notes;
        EXPECT_EQ(MacCalendarService::detectMeetingURL(event), c.expected) << c.name;
    }
}

// Only the host decides, and the nine true cases are accepted. A subdomain such as
// company.webex.com counts; "zoom.us" in a path, google.com without "meet." and a file URL with no
// host do not.
TEST(MacCalendarServiceLinks, KnowsTheNineMeetingServices)
{
    const struct {
        const char* url;
        bool known;
    } cases[] = {
        {"https://zoom.us/j/1", true},
        {"https://meet.google.com/abc", true},
        {"https://teams.microsoft.com/l/meetup-join/1", true},
        {"https://teams.live.com/meet/1", true},
        {"https://company.webex.com/meet/a", true},
        {"https://whereby.com/room", true},
        {"https://discord.gg/invite", true},
        {"https://app.slack.com/huddle/T1/C1", true},
        {"https://around.co/r/team", true},
        {"https://example.com/zoom.us", false},
        {"https://google.com/meet", false},
        {"file:///zoom.us", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isKnownMeetingHost(QUrl(QString::fromLatin1(c.url))), c.known) << c.url;
}

} // namespace
