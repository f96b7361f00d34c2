// The calendar adapter against a real Evolution Data Server, started by D-Bus
// activation on the private test bus: access, the events of a window with
// recurrences expanded, floating and all-day times, and the calendar service
// on top of it.

#include "integration/EdsCalendarSource.h"
#include "integration/MacCalendarService.h"

#include "support/AwaitTask.h"
#include "support/EdsTestCalendar.h"
#include "support/FakeNotifier.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

using namespace corvandle::integration;
using corvandle::library::MacUpcomingMeeting;
using corvandle::test::awaitTask;
using corvandle::test::EdsTestCalendar;
using corvandle::test::FakeNotifier;

namespace {

// Parses an ISO string with its zone and converts it to UTC, so comparisons with the adapter's
// times also match in time spec.
QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

class EdsCalendarSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Floating times are read in the local zone: one that is not UTC.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library read the TZ just set; setting the variable alone does not.
        tzset();
    }

    void SetUp() override
    {
        CORVANDLE_REQUIRE_TEST_ENV();
        ASSERT_TRUE(m_settingsDir.isValid());
        // Settings go to a fresh temporary folder and are cleared, so access stored by another run
        // cannot affect the authorization checks.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings().clear();
        QString reason;
        ASSERT_TRUE(m_calendar.open(&reason)) << reason.toStdString();
    }

    // Adds an event whose UID is unique to this test run.
    void add(const char* name, const QByteArray& properties)
    {
        // The event is assembled with CRLF line ends, and each properties string must end every
        // line in CRLF as well.
        const QByteArray vevent = "BEGIN:VEVENT\r\nUID:" + uid(name).toUtf8() + "\r\n" + properties
            + "END:VEVENT\r\n";
        QString reason;
        ASSERT_TRUE(m_calendar.create(vevent, &reason)) << reason.toStdString();
    }

    // Every UID starts with this run's prefix, which ours() filters on.
    QString uid(const char* name) const { return m_prefix + QString::fromLatin1(name); }

    // This test's events out of everything the calendars hold.
    QList<CalendarEvent> ours(QList<CalendarEvent> events) const
    {
        // Drops events with no identifier and those of other runs or other data in the calendars.
        events.removeIf([&](const CalendarEvent& event) {
            return !event.eventIdentifier || !event.eventIdentifier->startsWith(m_prefix);
        });
        // Sorted by start; stable, so occurrences with equal starts keep the adapter's order.
        std::stable_sort(events.begin(), events.end(),
                         [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
        return events;
    }

    QTemporaryDir m_settingsDir;
    EdsTestCalendar m_calendar;
    // A fresh UUID per test object, so events left by earlier runs in the same calendar are
    // filtered out.
    const QString m_prefix = QStringLiteral("corvandle-test-%1-").arg(QUuid::createUuid().toString(QUuid::Id128));
};

TEST_F(EdsCalendarSourceTest, AccessIsNotDeterminedUntilRequestedThenFullAndKept)
{
    add("kept", "DTSTART:20250314T130000Z\r\nDTEND:20250314T140000Z\r\n");
    EdsCalendarSource source;
    // Before access is requested the status is NotDetermined and events() returns nothing, though
    // the event is stored.
    EXPECT_EQ(source.authorizationStatus(), CalendarAuthorization::NotDetermined);
    EXPECT_TRUE(awaitTask(source.events(utc("2025-03-14T00:00:00Z"), utc("2025-03-15T00:00:00Z"))).isEmpty());

    EXPECT_TRUE(awaitTask(source.requestFullAccess()));
    EXPECT_EQ(source.authorizationStatus(), CalendarAuthorization::FullAccess);
    EXPECT_EQ(ours(awaitTask(source.events(utc("2025-03-14T00:00:00Z"), utc("2025-03-15T00:00:00Z")))).size(), 1);

    // A new source object reports FullAccess at once, without a request.
    EdsCalendarSource nextRun;
    EXPECT_EQ(nextRun.authorizationStatus(), CalendarAuthorization::FullAccess);
}

TEST_F(EdsCalendarSourceTest, ReadsTheOccurrencesThatOverlapTheWindow)
{
    add("single", "SUMMARY:Planning\r\nDTSTART:20250314T130000Z\r\nDTEND:20250314T140000Z\r\n"
                  "LOCATION:Room 4\r\nDESCRIPTION:<p><a href=\"https://zoom.us/j/9\">Join</a></p>\r\n"
                  "URL:https://example.com/agenda\r\n");
    // Floating times: no Z and no TZID, so they are read in the local zone set for the suite.
    add("daily", "DTSTART:20250313T100000\r\nDTEND:20250313T101500\r\nRRULE:FREQ=DAILY;COUNT=5\r\n");
    add("allday", "SUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20250315\r\nDTEND;VALUE=DATE:20250316\r\n");
    add("before", "SUMMARY:Earlier\r\nDTSTART:20250310T090000Z\r\nDTEND:20250310T100000Z\r\n");
    add("overlap", "SUMMARY:Night shift\r\nDTSTART:20250313T230000Z\r\nDTEND:20250314T010000Z\r\n");
    // On 16 March New York is already on daylight time, UTC-4, so 08:00 there is 12:00 UTC.
    add("zoned", "SUMMARY:New York\r\nDTSTART;TZID=America/New_York:20250316T080000\r\n"
                 "DTEND;TZID=America/New_York:20250316T090000\r\n");

    EdsCalendarSource source;
    ASSERT_TRUE(awaitTask(source.requestFullAccess()));
    // The window runs from the 14th to the 17th at 00:00 UTC. overlap starts before it and ends
    // inside, so it counts, and before lies wholly outside. The daily rule gives the 13th to the
    // 17th, of which only the 14th, 15th and 16th fall inside.
    const QList<CalendarEvent> events =
        ours(awaitTask(source.events(utc("2025-03-14T00:00:00Z"), utc("2025-03-17T00:00:00Z"))));

    const struct {
        QString id;
        const char* occurrence;
        std::optional<QString> title;
        const char* start;
        const char* end;
        bool allDay;
    } expected[] = {
        {uid("overlap"), "", QStringLiteral("Night shift"), "2025-03-13T23:00:00Z", "2025-03-14T01:00:00Z", false},
        // 10:00 floating is 09:00 UTC in Berlin's winter.
        {uid("daily"), "20250314T100000", std::nullopt, "2025-03-14T09:00:00Z", "2025-03-14T09:15:00Z", false},
        {uid("single"), "", QStringLiteral("Planning"), "2025-03-14T13:00:00Z", "2025-03-14T14:00:00Z", false},
        // A DATE value: the local day.
        {uid("allday"), "", QStringLiteral("Holiday"), "2025-03-14T23:00:00Z", "2025-03-15T23:00:00Z", true},
        {uid("daily"), "20250315T100000", std::nullopt, "2025-03-15T09:00:00Z", "2025-03-15T09:15:00Z", false},
        {uid("daily"), "20250316T100000", std::nullopt, "2025-03-16T09:00:00Z", "2025-03-16T09:15:00Z", false},
        {uid("zoned"), "", QStringLiteral("New York"), "2025-03-16T12:00:00Z", "2025-03-16T13:00:00Z", false},
    };
    // The rows follow ours()' sort by start time. The all-day event starts at local midnight of
    // the 15th in Berlin, UTC+1, which is 23:00 UTC on the 14th.
    ASSERT_EQ(events.size(), std::size(expected));
    for (qsizetype i = 0; i < events.size(); ++i) {
        const CalendarEvent& event = events.at(i);
        const auto& e = expected[i];
        SCOPED_TRACE(e.id.toStdString() + " " + e.occurrence);
        EXPECT_EQ(event.eventIdentifier, e.id);
        EXPECT_EQ(event.occurrenceIdentifier, QString::fromLatin1(e.occurrence));
        EXPECT_EQ(event.title, e.title);
        EXPECT_EQ(event.startDate, utc(e.start));
        EXPECT_EQ(event.endDate, utc(e.end));
        EXPECT_EQ(event.isAllDay, e.allDay);
        EXPECT_EQ(event.calendarTitle, m_calendar.displayName());
    }
    // Index 2 is single in the sorted order checked above.
    const CalendarEvent& single = events.at(2);
    EXPECT_EQ(single.location, QStringLiteral("Room 4"));
    EXPECT_EQ(single.notes, QStringLiteral("<p><a href=\"https://zoom.us/j/9\">Join</a></p>"));
    EXPECT_EQ(single.url, QUrl(QStringLiteral("https://example.com/agenda")));
    // Fields the event lacks come back as empty optionals, not as empty values.
    EXPECT_FALSE(events.at(1).location);
    EXPECT_FALSE(events.at(1).url);

    // Cut within an hour of local occurrences, where the zone's offset matters.
    QStringList cut;
    // Berlin's offset decides this cut. Read as 09:00–09:15 UTC, the 14th ends before 09:20 and
    // drops out, while the 16th starts before 09:05 and stays. Read as UTC times, it would be the
    // other way around.
    for (const CalendarEvent& event :
         ours(awaitTask(source.events(utc("2025-03-14T09:20:00Z"), utc("2025-03-16T09:05:00Z"))))) {
        if (event.eventIdentifier == uid("daily"))
            cut.append(event.occurrenceIdentifier);
    }
    EXPECT_EQ(cut, (QStringList{QStringLiteral("20250315T100000"), QStringLiteral("20250316T100000")}));
}

TEST_F(EdsCalendarSourceTest, EachOccurrenceOfADailyMeetingIsListedAndRemindedOnItsOwn)
{
    add("standup", "SUMMARY:Standup\r\nDTSTART:20250313T100000\r\nDTEND:20250313T101500\r\n"
                   "RRULE:FREQ=DAILY;COUNT=5\r\nLOCATION:meet.google.com/abc-defg-hij\r\n");
    EdsCalendarSource source;
    FakeNotifier notifier;
    QDateTime now = utc("2025-03-15T09:05:00Z");
    // The clock lambda captures now by reference, so assigning now below moves the service's time.
    MacCalendarService service(source, notifier, [&] { return now; });
    awaitTask(service.requestAccess());

    QList<MacUpcomingMeeting> listed;
    for (const MacUpcomingMeeting& meeting : service.upcomingMeetings()) {
        if (meeting.id.startsWith(m_prefix))
            listed.append(meeting);
    }
    // At 09:05 UTC on the 15th the test expects two listed occurrences: the one running from 09:00
    // to 09:15, and the next day's.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, uid("standup") + QStringLiteral("@20250315T100000"));
    EXPECT_TRUE(listed[0].isHappeningNow);
    EXPECT_EQ(listed[1].id, uid("standup") + QStringLiteral("@20250316T100000"));
    // The LOCATION text has no scheme, and the meeting URL is expected with https added.
    EXPECT_EQ(listed[1].meetingURL, QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));

    // One minute before the 16th's occurrence, the refresh must post its reminder.
    now = utc("2025-03-16T08:59:00Z");
    awaitTask(service.refreshUpcomingMeetings());
    // One minute before the 17th's occurrence, its own reminder follows under a different
    // identifier.
    now = utc("2025-03-17T08:59:00Z");
    awaitTask(service.refreshUpcomingMeetings());
    QStringList reminded;
    for (const auto& content : notifier.posted)
        reminded.append(content.identifier);
    // Reminder identifiers are the prefix plus the occurrence id, so each day gets its own; the
    // occurrence already under way when access was granted on the 15th gets none.
    EXPECT_EQ(reminded, (QStringList{QStringLiteral("corvandle.mac.meeting.") + uid("standup") + "@20250316T100000",
                                     QStringLiteral("corvandle.mac.meeting.") + uid("standup") + "@20250317T100000"}));
}

} // namespace
