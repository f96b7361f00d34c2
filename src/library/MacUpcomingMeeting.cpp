/*
 * Formats a meeting's start as text relative to a moment, and its start and end as a local time
 * range.
 */
#include "library/MacUpcomingMeeting.h"

#include <QCoreApplication>

#include <cmath>

namespace corvandle::library {

QString MacUpcomingMeeting::relativeStartText() const
{
    return relativeStartText(QDateTime::currentDateTimeUtc());
}

QString MacUpcomingMeeting::relativeStartText(const QDateTime& now) const
{
    if (isHappeningNow)
        return qtTrId("calendar.now");
    const double secondsUntilStart = static_cast<double>(now.msecsTo(startDate)) / 1000.0;
    // Minutes are rounded up: a start 90 seconds ahead gives 2.
    const auto minutes = static_cast<qint64>(std::ceil(secondsUntilStart / 60.0));
    // At least one minute is shown, so a start already past still reads as 1.
    const qint64 shown = minutes >= 1 ? minutes : 1;
    // Above 59 minutes whole hours are shown, truncated: 119 minutes gives 1, 120 gives 2.
    if (minutes > 59)
        return qtTrId("calendar.inHours").arg(QLocale().toString(shown / 60));
    return qtTrId("calendar.inMinutes").arg(QLocale().toString(shown));
}

QString MacUpcomingMeeting::timeRangeText(const QLocale& locale) const
{
    return locale.toString(startDate.toLocalTime().time(), QLocale::ShortFormat) + QStringLiteral(" \u2013 ")
        + locale.toString(endDate.toLocalTime().time(), QLocale::ShortFormat);
}

} // namespace corvandle::library
