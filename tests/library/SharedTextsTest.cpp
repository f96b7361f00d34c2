#include "library/LocalizedText.h"
#include "library/MacUpcomingMeeting.h"
#include "library/SharedTexts.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvandle::library;
using corvandle::test::ScopedEnvironment;

TEST(FormatDuration, ClockTexts)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},       {59.99, "00:59"},       {61, "01:01"},           {3599.5, "59:59"},
        {3600, "1:00:00"},  {3725, "1:02:05"},      {36000, "10:00:00"},     {360000, "100:00:00"},
        {-5, "00:00"},      {-0.5, "00:00"},        {-3700, "00:00"},        {1e9, "277777:46:40"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(c.seconds), QLatin1String(c.text)) << c.seconds;
    EXPECT_EQ(formatDuration(std::nan("")), QStringLiteral("00:00"));
    EXPECT_EQ(formatDuration(-std::numeric_limits<double>::infinity()), QStringLiteral("00:00"));
    EXPECT_FALSE(formatDuration(std::numeric_limits<double>::infinity()).isEmpty());
}

// Texts in a fixed interface language, whatever the machine running the tests prefers.
class KeyedTexts : public testing::Test {
protected:
    ScopedEnvironment m_language{"LANGUAGE", "en_US"};
};

TEST_F(KeyedTexts, LookupFallsBackToTheKey)
{
    EXPECT_EQ(localizedText("no.such.key"), QStringLiteral("no.such.key"));
    EXPECT_EQ(localizedFormat("no.such.format", 7), QStringLiteral("no.such.format"));
    EXPECT_EQ(localizedFormat("no.such.format", QStringLiteral("Standup")), QStringLiteral("no.such.format"));

    const QString english = localizedText("recording.recoveredTitle");
    EXPECT_NE(english, QStringLiteral("recording.recoveredTitle"));
    ScopedEnvironment chinese("LANGUAGE", "zh_CN");
    EXPECT_NE(localizedText("recording.recoveredTitle"), english);
    EXPECT_NE(localizedText("recording.recoveredTitle"), QStringLiteral("recording.recoveredTitle"));
}

TEST_F(KeyedTexts, RelativeStartText)
{
    const QDateTime now(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC);
    const struct {
        qint64 secondsUntilStart;
        const char* key;
        int value;
    } cases[] = {
        {30, "calendar.inMinutes", 1},
        {59 * 60, "calendar.inMinutes", 59},
        {59 * 60 + 30, "calendar.inHours", 1},
        {119 * 60, "calendar.inHours", 1},
        {120 * 60 + 1, "calendar.inHours", 2},
        {0, "calendar.inMinutes", 1},
        {-600, "calendar.inMinutes", 1},
        {26 * 3600, "calendar.inHours", 26},
    };
    for (const auto& c : cases) {
        MacUpcomingMeeting meeting{"e1", "Standup", now.addSecs(c.secondsUntilStart),
                                   now.addSecs(c.secondsUntilStart + 1800), "Work", std::nullopt, false};
        EXPECT_EQ(meeting.relativeStartText(now), localizedFormat(QLatin1String(c.key), c.value))
            << c.secondsUntilStart;
    }
    EXPECT_EQ(localizedFormat("calendar.inMinutes", 5), QStringLiteral("In 5 min"));

    MacUpcomingMeeting happening{"e2", "Retro", now.addSecs(3600), now.addSecs(7200), "Work", std::nullopt, true};
    EXPECT_EQ(happening.relativeStartText(now), localizedText("calendar.now"));
}

TEST(MacUpcomingMeeting, TimeRangeTextJoinsShortLocalTimes)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QDateTime start(QDate(2025, 3, 14), QTime(9, 0), Qt::LocalTime);
    MacUpcomingMeeting meeting{"e1", "Standup", start, start.addSecs(1800), "Work", QUrl("https://meet.example/x"),
                               false};
    const QString text = meeting.timeRangeText(us);
    EXPECT_EQ(text, us.toString(QTime(9, 0), QLocale::ShortFormat) + QStringLiteral(" \u2013 ")
                        + us.toString(QTime(9, 30), QLocale::ShortFormat));
    EXPECT_TRUE(text.startsWith(QStringLiteral("9:00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("9:30"))) << text.toStdString();
}
