/*
 * Turns the calendar store's events into a short list of upcoming meetings and posts reminders for
 * the ones about to start. The constructor starts a timer, and each tick, and each change of the
 * reminder switch, queues refreshUpcomingMeetings through the event loop. Each call takes a
 * request number, starts runRefreshes if no run is active, then parks its coroutine handle in
 * m_refreshWaiters until m_refreshesDone reaches its number. runRefreshes repeats refreshOnce,
 * which reads the store, filters, sorts and trims the events, publishes the meetings and posts due
 * reminders. After each await, a Lifetime watch stops any step that would touch a destroyed
 * service.
 */
#include "integration/MacCalendarService.h"

#include "integration/LinkScanner.h"

#include <QSettings>

#include <algorithm>

namespace corvandle::integration {

using library::MacUpcomingMeeting;

namespace {

// The title of a meeting whose event has none.
const QString kUntitledMeeting = QStringLiteral("日程会议");

// Seconds since 1970 in the shortest decimal form that reads back to the same
// value, always with a decimal point and a fractional digit ("1741942800.0").
QString secondsSince1970Text(const QDateTime& date)
{
    // Example: 1741942800500 ms gives "1741942800.5", which already has a point; a whole second
    // gets ".0" appended.
    const double seconds = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// Built once, on first use, and shared by reference. isKnownMeetingHost and the link search in
// detectMeetingURL both read it.
const QStringList& meetingLinkDomains()
{
    static const QStringList kDomains{
        QStringLiteral("zoom.us"),           // Zoom
        QStringLiteral("meet.google.com"),   // Google Meet
        QStringLiteral("teams.microsoft.com"), // Microsoft Teams for work or school
        QStringLiteral("teams.live.com"),    // Microsoft Teams personal
        QStringLiteral("webex.com"),         // Webex
        QStringLiteral("whereby.com"),       // Whereby
        QStringLiteral("discord.gg"),        // Discord
        QStringLiteral("slack.com"),         // Slack
        QStringLiteral("around.co"),         // Around
    };
    return kDomains;
}

bool isKnownMeetingHost(const QUrl& url)
{
    // The host is lowercased, so upper-case hosts match. The test is containment, not equality, so
    // a subdomain of a listed domain also passes. A URL without a host never passes.
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    return std::any_of(meetingLinkDomains().cbegin(), meetingLinkDomains().cend(),
                       [&](const QString& domain) { return host.contains(domain); });
}

// Always suspends and parks the handle. It does not check whether the request is covered: the loop
// in refreshUpcomingMeetings rechecks after every wake-up, and the handle is resumed by
// runRefreshes after a run or by the destructor.
struct MacCalendarService::RefreshWaiter {
    MacCalendarService* service;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { service->m_refreshWaiters.push_back(handle); }
    void await_resume() const noexcept {}
};

// Seeding the status from the store means the first refresh emits authorizationStatusChanged only
// if the status really changed. An absent reminder setting counts as on.
MacCalendarService::MacCalendarService(CalendarSource& store, Notifier& notifier, Clock clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_notifier(notifier)
    , m_clock(std::move(clock))
    , m_authorizationStatus(store.authorizationStatus())
    , m_reminderEnabled(QSettings().value(QString::fromLatin1(kReminderEnabledKey), true).toBool())
{
    startRefreshTimer();
}

MacCalendarService::~MacCalendarService()
{
    // Ending the lifetime first makes every resumed waiter see its watch ended, so it returns
    // without touching members. The resumes are deferred to the event loop instead of running
    // inside the destructor.
    m_lifetime.end();
    // Callers waiting for a refresh end (their watch says the service is gone).
    for (std::coroutine_handle<> waiter : std::exchange(m_refreshWaiters, {}))
        Lifetime::resumeLater([waiter] { waiter.resume(); });
}

void MacCalendarService::setReminderEnabled(bool enabled)
{
    // applyReminderSetting runs even when the value is unchanged, so every assignment writes the
    // setting and, when on, queues a refresh.
    const bool changed = enabled != m_reminderEnabled;
    m_reminderEnabled = enabled;
    if (changed)
        emit reminderEnabledChanged();
    applyReminderSetting();
}

std::optional<MacUpcomingMeeting> MacCalendarService::nextMeeting() const
{
    if (m_upcomingMeetings.isEmpty())
        return std::nullopt;
    return m_upcomingMeetings.first();
}

QVariant MacCalendarService::nextMeetingValue() const
{
    const auto meeting = nextMeeting();
    return meeting ? QVariant::fromValue(*meeting) : QVariant();
}

QCoro::Task<> MacCalendarService::requestAccess()
{
    // Every await below may outlive the service, so the watch is checked before each later step.
    // Notification permission is asked only after full calendar access.
    const Lifetime::Watch alive = m_lifetime.watch();
    co_await m_store.requestFullAccess();
    if (alive.ended())
        co_return;
    setAuthorizationStatus(m_store.authorizationStatus());
    if (!hasCalendarAccess())
        co_return;
    co_await m_notifier.requestAuthorization();
    if (alive.ended())
        co_return;
    co_await refreshUpcomingMeetings();
}

void MacCalendarService::applyReminderSetting()
{
    QSettings().setValue(QString::fromLatin1(kReminderEnabledKey), m_reminderEnabled);
    if (m_reminderEnabled)
        refreshLater();
}

void MacCalendarService::startRefreshTimer()
{
    // Deleting an earlier timer means a repeated call still leaves one timer.
    delete m_refreshTimer;
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kRefreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &MacCalendarService::refreshLater);
    m_refreshTimer->start();
    refreshLater();
}

void MacCalendarService::refreshLater()
{
    // Through the event loop, so that the caller (the constructor, the switch's
    // setter) has returned before the refresh starts.
    QMetaObject::invokeMethod(
        this, [this] { refreshUpcomingMeetings(); }, Qt::QueuedConnection);
}

QCoro::Task<> MacCalendarService::refreshUpcomingMeetings()
{
    const Lifetime::Watch alive = m_lifetime.watch();
    // Example: a run covering requests up to 3 is active when request 4 arrives. No second runner
    // starts; when the run ends, its loop sees 3 < 4 and runs once more, covering 4 and any
    // request made before that rerun began.
    const quint64 request = ++m_refreshesAsked;
    if (!m_refreshRunning)
        runRefreshes();
    // Waiters are woken after every run, also runs that did not cover them. In the example above,
    // request 4 is woken when done becomes 3, loops, and suspends again.
    while (!alive.ended() && m_refreshesDone < request) {
        // Named on purpose: GCC 12 destroys a temporary awaiter of a co_await
        // expression twice.
        RefreshWaiter waiter{this};
        co_await waiter;
    }
}

QCoro::Task<> MacCalendarService::runRefreshes()
{
    const Lifetime::Watch alive = m_lifetime.watch();
    m_refreshRunning = true;
    while (m_refreshesDone < m_refreshesAsked) {
        // Snapshot taken before the await: requests made while refreshOnce waits for the store are
        // not covered by this run, because the store was read before they came.
        const quint64 covered = m_refreshesAsked;
        co_await refreshOnce();
        // The service is gone, so nothing is touched; m_refreshRunning is left as it is with the
        // object.
        if (alive.ended())
            co_return;
        m_refreshesDone = covered;
        // The exchange empties the list before any resume, so a waiter that suspends again lands
        // in the fresh list.
        for (std::coroutine_handle<> waiter : std::exchange(m_refreshWaiters, {}))
            Lifetime::resumeLater([waiter] { waiter.resume(); });
    }
    m_refreshRunning = false;
}

QCoro::Task<> MacCalendarService::refreshOnce()
{
    // Without full access the list is cleared and the store is not queried.
    setAuthorizationStatus(m_store.authorizationStatus());
    if (!hasCalendarAccess()) {
        setUpcomingMeetings({});
        co_return;
    }

    const Lifetime::Watch alive = m_lifetime.watch();
    // One instant serves the query window, the has-not-ended filter and the happening-now test, so
    // they agree with each other.
    const QDateTime now = m_clock();
    QList<CalendarEvent> events =
        co_await m_store.events(now.addSecs(-kWindowBeforeNowSeconds), now.addSecs(kWindowAfterNowSeconds));
    if (alive.ended())
        co_return;
    // The store may have lost its calendars while it was asked.
    setAuthorizationStatus(m_store.authorizationStatus());
    if (!hasCalendarAccess()) {
        setUpcomingMeetings({});
        co_return;
    }

    // Example: at 10:00, an event from 9:30 to 10:30 stays and is happening now. One that ended at
    // exactly 10:00 is dropped, as is any all-day event.
    events.removeIf([&](const CalendarEvent& event) { return event.isAllDay || !(event.endDate > now); });
    // The stable sort keeps the store's order among equal start times, so the cut to kMaxMeetings
    // keeps the same events each time.
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
    if (events.size() > kMaxMeetings)
        events.resize(kMaxMeetings);
    QList<MacUpcomingMeeting> meetings;
    meetings.reserve(events.size());
    for (const CalendarEvent& event : std::as_const(events))
        meetings.append(makeUpcomingMeeting(event, now));

    setUpcomingMeetings(meetings);
    // With the switch off, the list is still published; only the reminders are skipped.
    if (m_reminderEnabled)
        scheduleReminders(meetings);
}

MacUpcomingMeeting MacCalendarService::makeUpcomingMeeting(const CalendarEvent& event, const QDateTime& now)
{
    const QString trimmedTitle = event.title.value_or(QString()).trimmed();
    MacUpcomingMeeting meeting;
    meeting.isHappeningNow = event.startDate <= now && event.endDate > now;
    meeting.meetingURL = detectMeetingURL(event);
    // Example: identifier "E1" with occurrence "X" gives "E1@X". With no identifier, title "
    // Standup " starting at 1741942800000 ms gives "Standup-1741942800.0". An empty title gives
    // "-1741942800.0".
    if (event.eventIdentifier && !event.eventIdentifier->isEmpty()) {
        // Occurrences of a recurring event share the event's identifier; each
        // one needs an id of its own to be listed and reminded on its own.
        meeting.id = *event.eventIdentifier;
        if (!event.occurrenceIdentifier.isEmpty())
            meeting.id += u'@' + event.occurrenceIdentifier;
    } else {
        meeting.id = trimmedTitle + u'-' + secondsSince1970Text(event.startDate);
    }
    // A title that is missing or only whitespace shows the placeholder, while the id above keeps
    // the empty trimmed title.
    meeting.title = trimmedTitle.isEmpty() ? kUntitledMeeting : trimmedTitle;
    meeting.startDate = event.startDate;
    meeting.endDate = event.endDate;
    meeting.calendarTitle = event.calendarTitle;
    return meeting;
}

std::optional<QUrl> MacCalendarService::detectMeetingURL(const CalendarEvent& event)
{
    // A URL whose host is not recognised is not returned; the search then goes on through location
    // and notes.
    if (event.url && isKnownMeetingHost(*event.url))
        return event.url;
    QStringList parts;
    if (event.location)
        parts.append(*event.location);
    if (event.notes)
        parts.append(*event.notes);
    const QString text = parts.join(u'\n');
    if (text.isEmpty())
        return std::nullopt;
    // findLinks gets the domain list, and each link it finds is checked again; the first one that
    // passes wins.
    for (const QUrl& link : findLinks(text, meetingLinkDomains())) {
        if (isKnownMeetingHost(link))
            return link;
    }
    return std::nullopt;
}

void MacCalendarService::scheduleReminders(const QList<MacUpcomingMeeting>& meetings)
{
    for (const MacUpcomingMeeting& meeting : meetings) {
        if (meeting.isHappeningNow)
            continue;
        // The clock is read for each meeting. Example: a start 70 s away is inside (0, 90] and is
        // reminded. At 95 s it is skipped and can be caught by a later refresh.
        const double secondsUntilStart = static_cast<double>(m_clock().msecsTo(meeting.startDate)) / 1000.0;
        if (!(secondsUntilStart > 0 && secondsUntilStart <= kReminderLeadSeconds))
            continue;
        // Ids are never removed from the set, so a meeting is reminded at most once for the life
        // of the service, even if it is moved back into the window.
        if (m_notifiedEventIDs.contains(meeting.id))
            continue;
        m_notifiedEventIDs.insert(meeting.id);
        NotificationContent content;
        // The notification identifier contains the meeting id, so reminders for different meetings
        // get different identifiers.
        content.identifier = QString::fromLatin1(kReminderIdentifierPrefix) + meeting.id;
        content.title = qtTrId("notif.preMeeting.title").arg(meeting.title);
        content.body = qtTrId("notif.preMeeting.body");
        content.playsSound = true;
        m_notifier.post(content);
    }
}

void MacCalendarService::setAuthorizationStatus(CalendarAuthorization status)
{
    // Signals are sent only on a real change, so a refresh that finds the same status stays
    // silent.
    if (status == m_authorizationStatus)
        return;
    m_authorizationStatus = status;
    emit authorizationStatusChanged();
}

void MacCalendarService::setUpcomingMeetings(QList<MacUpcomingMeeting> meetings)
{
    // Relies on the meetings' equality: an unchanged refresh emits nothing, so bindings to
    // upcomingMeetings and nextMeeting are not re-evaluated.
    if (meetings == m_upcomingMeetings)
        return;
    m_upcomingMeetings = std::move(meetings);
    emit upcomingMeetingsChanged();
}

} // namespace corvandle::integration
