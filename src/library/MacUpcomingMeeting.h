#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvandle::library {

// One calendar meeting, built by the calendar service; used for titles, reminders and
// the next-meeting card.
struct MacUpcomingMeeting {
    QString id;
    QString title;
    QDateTime startDate;
    QDateTime endDate;
    QString calendarTitle;
    std::optional<QUrl> meetingURL;
    bool isHappeningNow = false;

    // "calendar.now" while happening, else the keyed minutes or whole hours until the
    // start (at least one minute), measured against the current time.
    QString relativeStartText() const;
    QString relativeStartText(const QDateTime& now) const;

    // Start and end as short local times joined by " – ".
    QString timeRangeText(const QLocale& locale = QLocale()) const;

    friend bool operator==(const MacUpcomingMeeting&, const MacUpcomingMeeting&) = default;
};

} // namespace corvandle::library
