#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvandle::library {

// One calendar meeting, built by the calendar service; used for titles, reminders and
// the next-meeting card.
struct MacUpcomingMeeting {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QDateTime startDate MEMBER startDate CONSTANT)
    Q_PROPERTY(QDateTime endDate MEMBER endDate CONSTANT)
    Q_PROPERTY(QString calendarTitle MEMBER calendarTitle CONSTANT)
    // An empty address when there is no meeting link.
    Q_PROPERTY(QUrl meetingURL READ meetingURLValue CONSTANT)
    Q_PROPERTY(bool isHappeningNow MEMBER isHappeningNow CONSTANT)

public:
    QString id;
    QString title;
    QDateTime startDate;
    QDateTime endDate;
    QString calendarTitle;
    std::optional<QUrl> meetingURL;
    bool isHappeningNow = false;

    // "calendar.now" while happening, else the keyed minutes or whole hours until the
    // start (at least one minute), measured against the current time.
    Q_INVOKABLE QString relativeStartText() const;
    QString relativeStartText(const QDateTime& now) const;

    // Start and end as short local times joined by " – ".
    Q_INVOKABLE QString timeRangeText() const { return timeRangeText(QLocale()); }
    QString timeRangeText(const QLocale& locale) const;

    QUrl meetingURLValue() const { return meetingURL.value_or(QUrl()); }

    friend bool operator==(const MacUpcomingMeeting&, const MacUpcomingMeeting&) = default;
};

} // namespace corvandle::library
