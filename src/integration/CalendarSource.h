#pragma once

// The program's door to the user's calendars: whether it may read them, the
// request for access, and the events that overlap a time range. The calendar
// service reads through it; the system service shows its access status.
//
// Threading: main thread only. No call blocks on the calendar store.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace corvandle::integration {

// The calendar access of the program. Only FullAccess lets it read events.
enum class CalendarAuthorization {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    FullAccess = 3,
    WriteOnly = 4,
};

// One event, or one occurrence of a recurring event, as the store has it.
struct CalendarEvent {
    // The event's identifier; none when the store gives none.
    std::optional<QString> eventIdentifier;
    // Tells the occurrences of a recurring event apart (they share the event's
    // identifier); empty for an event that does not repeat.
    QString occurrenceIdentifier;
    std::optional<QString> title;
    QDateTime startDate;
    QDateTime endDate;
    bool isAllDay = false;
    std::optional<QUrl> url;
    std::optional<QString> location;
    std::optional<QString> notes;
    // The display name of the calendar that holds the event.
    QString calendarTitle;
};

class CalendarSource {
public:
    virtual ~CalendarSource() = default;

    // The access as of now; cheap, may be asked often.
    virtual CalendarAuthorization authorizationStatus() const = 0;
    // Asks for full access to events; true when it is granted. Never fails.
    virtual QCoro::Task<bool> requestFullAccess() = 0;
    // Every event (every occurrence of a recurring one) that overlaps
    // [start, end), in the store's order. Empty without access or on failure.
    virtual QCoro::Task<QList<CalendarEvent>> events(QDateTime start, QDateTime end) = 0;
};

} // namespace corvandle::integration
