/*
 * Tests the library's shared texts: clock strings from formatDuration, keyed translated texts
 * looked up by id, and an upcoming meeting's relative start and time-range texts. The installed
 * language is process-wide state, so the keyed-text tests switch to Chinese and switch back to
 * English when they finish.
 */
#include "common/Texts.h"
#include "library/MacUpcomingMeeting.h"
#include "library/SharedTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvandle::library;

// Under an hour the text is mm:ss; from an hour on it is h:mm:ss, and the hours have no upper
// limit. Fractions are truncated, so 59.99 gives 00:59. Negative values give 00:00. For 1e9 s,
// 277777 hours leave 2800 s, which is 46:40.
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
    // NaN and negative infinity are clamped like negatives; positive infinity only has to give
    // some text.
    EXPECT_EQ(formatDuration(std::nan("")), QStringLiteral("00:00"));
    EXPECT_EQ(formatDuration(-std::numeric_limits<double>::infinity()), QStringLiteral("00:00"));
    EXPECT_FALSE(formatDuration(std::numeric_limits<double>::infinity()).isEmpty());
}

// The test main installs the English texts; a test that switches puts them back.
class KeyedTexts : public testing::Test {
protected:
    // English is restored even when an assertion stops the test early, so later tests see the
    // language the test main set up.
    void TearDown() override { corvandle::texts::install(corvandle::texts::Language::English); }
};

TEST_F(KeyedTexts, LookupFallsBackToTheId)
{
    // An unknown id comes back unchanged in every language, so a missing text shows its id and is
    // never empty.
    EXPECT_EQ(qtTrId("no.such.id"), QStringLiteral("no.such.id"));
    EXPECT_EQ(qtTrId("recording.recoveredTitle"), QStringLiteral("Recovered recording"));

    ASSERT_TRUE(corvandle::texts::install(corvandle::texts::Language::SimplifiedChinese));
    EXPECT_EQ(qtTrId("recording.recoveredTitle"), QStringLiteral("恢复的录音"));
    // The count argument both picks the plural form and is put into the text.
    EXPECT_EQ(qtTrId("recent.notesCount", 3), QStringLiteral("3 条笔记"));
    EXPECT_EQ(qtTrId("no.such.id"), QStringLiteral("no.such.id"));
}

TEST_F(KeyedTexts, PluralTextsFollowTheCount)
{
    EXPECT_EQ(qtTrId("recent.notesCount", 1), QStringLiteral("1 note"));
    EXPECT_EQ(qtTrId("recent.notesCount", 2), QStringLiteral("2 notes"));
}

// As the cases show, the minutes round up (30 s gives 1 min), a start that is now or past still
// says "In 1 min", and from 60 rounded minutes the text counts whole hours, so 119 min gives 1 h.
// A meeting marked with true says "Now" even though it starts an hour later.
TEST_F(KeyedTexts, RelativeStartText)
{
    const QDateTime now(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC);
    const struct {
        qint64 secondsUntilStart;
        const char* text;
    } cases[] = {
        {30, "In 1 min"},         {59 * 60, "In 59 min"},   {59 * 60 + 30, "In 1 h"}, {119 * 60, "In 1 h"},
        {120 * 60 + 1, "In 2 h"}, {0, "In 1 min"},          {-600, "In 1 min"},       {26 * 3600, "In 26 h"},
    };
    for (const auto& c : cases) {
        MacUpcomingMeeting meeting{"e1", "Standup", now.addSecs(c.secondsUntilStart),
                                   now.addSecs(c.secondsUntilStart + 1800), "Work", std::nullopt, false};
        EXPECT_EQ(meeting.relativeStartText(now), QString::fromUtf8(c.text)) << c.secondsUntilStart;
    }

    MacUpcomingMeeting happening{"e2", "Retro", now.addSecs(3600), now.addSecs(7200), "Work", std::nullopt, true};
    EXPECT_EQ(happening.relativeStartText(now), QStringLiteral("Now"));
}

// The short local start and end times are joined with a spaced en dash, in the format the given
// locale uses.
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
