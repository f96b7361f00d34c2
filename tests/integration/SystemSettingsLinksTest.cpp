/*
 * Tests SystemSettingsLinks, which turns a link into either a desktop settings program run with
 * arguments or a URL handed to an opener. Each table row installs fake programs into a fresh
 * temporary directory and makes it the whole PATH. The links are built with a recording URL opener
 * and a desktop list split from an XDG_CURRENT_DESKTOP-style string. After open(), each row checks
 * the return value, the arguments the expected program recorded, that no other installed program
 * ran, and which URLs were opened. A second test reads the desktop list from the real environment.
 */
#include "integration/SystemSettingsLinks.h"

#include "support/FakePrograms.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvandle::integration {
namespace {

using test::fakeProgramArguments;
using test::installFakeProgram;

// One row of the table; empty expectedProgram or expectedUrl means nothing may start or be opened.
struct LinkCase {
    const char* name;
    QString link;
    QString desktop;         // XDG_CURRENT_DESKTOP
    QStringList installed;   // fake settings programs on PATH
    QString expectedProgram; // the one that must run, empty for none
    QStringList expectedArguments;
    QString expectedUrl; // handed to the URL opener, empty for none
    bool opened;         // what open() answers
};

// The three privacy links taken from the class's own constants, so rows use exactly the strings it
// recognises.
const QString kMicrophone = QLatin1String(SystemSettingsLinks::kMicrophonePrivacyLink);
const QString kScreen = QLatin1String(SystemSettingsLinks::kScreenCapturePrivacyLink);
const QString kCalendars = QLatin1String(SystemSettingsLinks::kCalendarsPrivacyLink);
const QString kGnome = QStringLiteral("gnome-control-center");
const QString kBudgie = QStringLiteral("budgie-control-center");
const QString kKde = QStringLiteral("systemsettings");
const QString kCinnamon = QStringLiteral("cinnamon-settings");
const QString kMate = QStringLiteral("mate-volume-control");
const QString kMixer = QStringLiteral("pavucontrol");
const QString kQtMixer = QStringLiteral("pavucontrol-qt");
const QString kEvolution = QStringLiteral("evolution");
const QString kCalendar = QStringLiteral("gnome-calendar");
// Installing every candidate makes the desktop decide the choice; rows that install fewer test the
// fallback order.
const QStringList kEverySoundProgram{kGnome, kBudgie, kKde, kCinnamon, kMate, kMixer, kQtMixer};
const QStringList kEveryCalendarProgram{kGnome, kBudgie, kKde, kEvolution, kCalendar};

// Mended: only GNOME's, KDE's and the mixer were known, so on XFCE, MATE,
// LXQt or Cinnamon without them a click did nothing and said nothing; now the
// desktop's own program starts, else one of any desktop, else the caller hears
// that nothing opened.
TEST(SystemSettingsLinks, EachLinkStartsTheDesktopsOwnSettingsProgramOrOpensOtherUrls)
{
    // For example, "Budgie:GNOME" splits into Budgie then GNOME, and with every sound program
    // present the row expects budgie-control-center, so the most specific desktop wins over the
    // one after it.
    const LinkCase cases[] = {
        {"microphone on GNOME", kMicrophone, "GNOME", kEverySoundProgram, kGnome, {"sound"}, {}, true},
        {"microphone on Ubuntu", kMicrophone, "ubuntu:GNOME", kEverySoundProgram, kGnome, {"sound"}, {}, true},
        {"microphone on Budgie", kMicrophone, "Budgie:GNOME", kEverySoundProgram, kBudgie, {"sound"}, {}, true},
        {"microphone on Plasma", kMicrophone, "KDE", kEverySoundProgram, kKde, {"kcm_pulseaudio"}, {}, true},
        {"microphone on Cinnamon", kMicrophone, "X-Cinnamon", kEverySoundProgram, kCinnamon, {"sound"}, {}, true},
        {"microphone on MATE", kMicrophone, "MATE", kEverySoundProgram, kMate, {"--page=input"}, {}, true},
        {"system audio on MATE", kScreen, "MATE", kEverySoundProgram, kMate, {"--page=output"}, {}, true},
        {"microphone on LXQt", kMicrophone, "LXQt", kEverySoundProgram, kQtMixer, {"--tab=4"}, {}, true},
        {"microphone on XFCE", kMicrophone, "XFCE", kEverySoundProgram, kMixer, {"--tab=4"}, {}, true},
        {"system audio on XFCE", kScreen, "XFCE", kEverySoundProgram, kMixer, {"--tab=3"}, {}, true},
        {"system audio, no desktop", kScreen, "", {kQtMixer}, kQtMixer, {"--tab=3"}, {}, true},
        {"XFCE with KDE's settings only", kMicrophone, "XFCE", {kKde}, kKde, {"kcm_pulseaudio"}, {}, true},
        {"XFCE with MATE's mixer only", kScreen, "XFCE", {kMate}, kMate, {"--page=output"}, {}, true},
        // They exit at once outside their desktops.
        {"XFCE with GNOME's and Cinnamon's only", kMicrophone, "XFCE", {kGnome, kBudgie, kCinnamon}, {}, {}, {}, false},
        {"calendars on GNOME", kCalendars, "GNOME", kEveryCalendarProgram, kGnome, {"online-accounts"}, {}, true},
        {"calendars on Budgie", kCalendars, "Budgie:GNOME", kEveryCalendarProgram, kBudgie, {"online-accounts"}, {},
         true},
        {"calendars on Plasma", kCalendars, "KDE", kEveryCalendarProgram, kKde, {"kcm_kaccounts"}, {}, true},
        {"calendars on XFCE", kCalendars, "XFCE", kEveryCalendarProgram, kEvolution, {"-c", "calendar"}, {}, true},
        {"calendars with GNOME Calendar", kCalendars, "MATE", {kCalendar, kMixer}, kCalendar, {}, {}, true},
        {"calendars with no calendar program", kCalendars, "GNOME", {kMixer}, {}, {}, {}, false},
        {"sound with none installed", kMicrophone, "XFCE", {}, {}, {}, {}, false},
        {"a web page", QStringLiteral("https://example.com/help?a=1"), "GNOME", {kGnome}, {}, {},
         QStringLiteral("https://example.com/help?a=1"), true},
        {"not a URL", QStringLiteral("no url at all"), "GNOME", {kGnome}, {}, {}, {}, false},
        {"shell text is no command", QStringLiteral("x; gnome-control-center sound"), "GNOME", {kGnome}, {}, {}, {},
         false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per row keeps arguments recorded by an earlier row from satisfying a
        // later one.
        QTemporaryDir bin;
        ASSERT_TRUE(bin.isValid());
        for (const QString& program : c.installed)
            ASSERT_TRUE(installFakeProgram(bin.path(), program));
        // PATH holds only the fake programs, so nothing real can be started; the old value returns
        // at the end of each iteration.
        test::ScopedEnvironment path("PATH", bin.path().toUtf8());

        QList<QUrl> opened;
        const SystemSettingsLinks links(
            [&](const QUrl& url) {
                opened.append(url);
                return true;
            },
            c.desktop.split(u':', Qt::SkipEmptyParts));
        EXPECT_EQ(links.open(c.link), c.opened);

        if (!c.expectedProgram.isEmpty()) {
            // The program may start detached, so the test waits until the fake has written its
            // arguments.
            ASSERT_TRUE(test::waitUntil([&] { return fakeProgramArguments(bin.path(), c.expectedProgram).has_value(); }));
            EXPECT_EQ(*fakeProgramArguments(bin.path(), c.expectedProgram), c.expectedArguments);
        }
        // Only the first installed program runs. (A detached start could still be on
        // its way, so this check may miss a fault but never fails wrongly.)
        for (const QString& program : c.installed) {
            if (program != c.expectedProgram) {
                EXPECT_FALSE(fakeProgramArguments(bin.path(), program)) << qPrintable(program);
            }
        }
        // Only rows with an expected URL may reach the opener; free text and shell-like text must
        // neither open anything nor start a program.
        EXPECT_EQ(opened, c.expectedUrl.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(c.expectedUrl)});
    }
}

// The running desktop as XDG_CURRENT_DESKTOP names it, most specific first.
TEST(SystemSettingsLinks, TheDesktopIsReadFromTheEnvironment)
{
    {
        // The inner block restores the variable before the unset case below.
        test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", QByteArray("Budgie:GNOME"));
        EXPECT_EQ(SystemSettingsLinks::currentDesktops(), (QStringList{"Budgie", "GNOME"}));
    }
    // std::nullopt unsets the variable entirely, which must give an empty list rather than one
    // empty name.
    test::ScopedEnvironment none("XDG_CURRENT_DESKTOP", std::nullopt);
    EXPECT_EQ(SystemSettingsLinks::currentDesktops(), QStringList());
}

} // namespace
} // namespace corvandle::integration
