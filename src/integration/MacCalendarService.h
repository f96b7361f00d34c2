#pragma once

// Keeps the user's upcoming calendar meetings and reminds of each one shortly
// before it starts.
//
// Every 60 s (and after an access request that ends with access, and after
// reminders are switched on) a refresh reads the events from an hour ago to a
// day ahead, keeps the eight earliest timed meetings that have not ended, and
// posts a reminder for each one that starts within 90 s. The meeting happening
// now names a new recording; the first one fills the next-meeting card.
//
// The access request is also the one place that asks for notification
// permission: right after calendar access is granted.
//
// Threading: main thread only. A refresh waits for the calendar store without
// blocking; two refreshes never interleave: a refresh asked for while one runs
// makes that one run once more when it ends (however many were asked for), and
// the caller resumes after that rerun.
//
// Lifetime: the service may be destroyed while a refresh waits for the store;
// the store must outlive it.

#include "common/Lifetime.h"
#include "integration/CalendarSource.h"
#include "integration/Notifier.h"
#include "library/MacUpcomingMeeting.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <coroutine>
#include <functional>
#include <optional>
#include <vector>

namespace corvandle::integration {

// Whether the URL's host carries the meeting-link domain of a known meeting
// service (Zoom, Google Meet, Microsoft Teams for work and personal, Webex,
// Whereby, Discord, Slack, Around).
bool isKnownMeetingHost(const QUrl& url);
// Those domains, in that order.
const QStringList& meetingLinkDomains();

class MacCalendarService : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvandle::integration::CalendarAuthorization authorizationStatus READ authorizationStatus NOTIFY
                   authorizationStatusChanged)
    Q_PROPERTY(QList<corvandle::library::MacUpcomingMeeting> upcomingMeetings READ upcomingMeetings NOTIFY
                   upcomingMeetingsChanged)
    Q_PROPERTY(bool reminderEnabled READ reminderEnabled WRITE setReminderEnabled NOTIFY reminderEnabledChanged)
    Q_PROPERTY(bool hasCalendarAccess READ hasCalendarAccess NOTIFY authorizationStatusChanged)
    // nextMeeting() as a MacUpcomingMeeting, or an invalid QVariant for none.
    Q_PROPERTY(QVariant nextMeeting READ nextMeetingValue NOTIFY upcomingMeetingsChanged)

public:
    using Clock = std::function<QDateTime()>;

    static constexpr const char* kReminderEnabledKey = "corvandle.mac.calendar.reminderEnabled";
    static constexpr const char* kReminderIdentifierPrefix = "corvandle.mac.meeting.";
    static constexpr int kRefreshIntervalMs = 60'000;
    static constexpr int kWindowBeforeNowSeconds = 3600;
    static constexpr int kWindowAfterNowSeconds = 86'400;
    static constexpr int kMaxMeetings = 8;
    static constexpr int kReminderLeadSeconds = 90;

    // Reads the reminder switch from the user settings, starts the 60 s timer
    // and runs the first refresh from the event loop, after the constructor
    // returned. `store` and `notifier` must outlive the service.
    MacCalendarService(CalendarSource& store, Notifier& notifier, Clock clock = currentTime,
                       QObject* parent = nullptr);
    ~MacCalendarService() override;

    // Published state.
    CalendarAuthorization authorizationStatus() const { return m_authorizationStatus; }
    QList<library::MacUpcomingMeeting> upcomingMeetings() const { return m_upcomingMeetings; }
    bool reminderEnabled() const { return m_reminderEnabled; }
    // Every assignment, also of the value it already has, stores it and runs
    // applyReminderSetting().
    void setReminderEnabled(bool enabled);

    bool hasCalendarAccess() const { return m_authorizationStatus == CalendarAuthorization::FullAccess; }
    std::optional<library::MacUpcomingMeeting> nextMeeting() const;
    QVariant nextMeetingValue() const;

    // Asks the store for access; once granted, asks for notification permission
    // and refreshes. Never fails.
    QCoro::Task<> requestAccess();
    // Stores the switch; when it is on, starts a refresh from the event loop.
    void applyReminderSetting();
    // Rebuilds `upcomingMeetings` and posts the reminders that are due.
    QCoro::Task<> refreshUpcomingMeetings();

    // The meeting of one event, built against `now`.
    static library::MacUpcomingMeeting makeUpcomingMeeting(const CalendarEvent& event, const QDateTime& now);
    // The event's link to a known meeting service: its URL, else the first such
    // link in its location and notes.
    static std::optional<QUrl> detectMeetingURL(const CalendarEvent& event);
    // Posts a reminder for each meeting that starts within 90 s, once per
    // meeting id for the life of the service.
    void scheduleReminders(const QList<library::MacUpcomingMeeting>& meetings);

    static QDateTime currentTime() { return QDateTime::currentDateTimeUtc(); }

signals:
    void authorizationStatusChanged();
    void upcomingMeetingsChanged();
    void reminderEnabledChanged();

private:
    struct RefreshWaiter;

    void startRefreshTimer();
    void refreshLater();
    // Runs refreshes until every one asked for is done; one runner at a time.
    QCoro::Task<> runRefreshes();
    QCoro::Task<> refreshOnce();
    void setAuthorizationStatus(CalendarAuthorization status);
    void setUpcomingMeetings(QList<library::MacUpcomingMeeting> meetings);

    CalendarSource& m_store;
    Notifier& m_notifier;
    Clock m_clock;
    CalendarAuthorization m_authorizationStatus;
    QList<library::MacUpcomingMeeting> m_upcomingMeetings;
    bool m_reminderEnabled = true;
    QTimer* m_refreshTimer = nullptr;
    QSet<QString> m_notifiedEventIDs;

    // Refresh requests are numbered; a finished run covers every request made
    // before it started.
    quint64 m_refreshesAsked = 0;
    quint64 m_refreshesDone = 0;
    bool m_refreshRunning = false;
    std::vector<std::coroutine_handle<>> m_refreshWaiters;
    Lifetime m_lifetime;
};

} // namespace corvandle::integration
