#include "integration/SystemSettingsLinks.h"

#include "FakePrograms.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvandle::integration {
namespace {

using test::fakeProgramArguments;
using test::installFakeProgram;

struct LinkCase {
    const char* name;
    QString link;
    QStringList installed;   // fake settings programs on PATH
    QString expectedProgram; // the one that must run, empty for none
    QStringList expectedArguments;
    QString expectedUrl; // handed to the URL opener, empty for none
};

const QString kMicrophone = QLatin1String(SystemSettingsLinks::kMicrophonePrivacyLink);
const QString kScreen = QLatin1String(SystemSettingsLinks::kScreenCapturePrivacyLink);
const QString kCalendars = QLatin1String(SystemSettingsLinks::kCalendarsPrivacyLink);
const QString kGnome = QStringLiteral("gnome-control-center");
const QString kKde = QStringLiteral("systemsettings");
const QString kMixer = QStringLiteral("pavucontrol");

TEST(SystemSettingsLinks, EachLinkStartsTheFirstInstalledSettingsProgramOrOpensOtherUrls)
{
    const LinkCase cases[] = {
        {"microphone on GNOME", kMicrophone, {kGnome, kKde, kMixer}, kGnome, {QStringLiteral("sound")}, {}},
        {"microphone on Plasma", kMicrophone, {kKde, kMixer}, kKde, {QStringLiteral("kcm_pulseaudio")}, {}},
        {"microphone with only the mixer", kMicrophone, {kMixer}, kMixer, {QStringLiteral("--tab=4")}, {}},
        {"system audio with only the mixer", kScreen, {kMixer}, kMixer, {QStringLiteral("--tab=3")}, {}},
        {"calendars on GNOME", kCalendars, {kGnome}, kGnome, {QStringLiteral("online-accounts")}, {}},
        {"calendars with no accounts panel", kCalendars, {kMixer}, {}, {}, {}},
        {"a web page", QStringLiteral("https://example.com/help?a=1"), {kGnome}, {}, {},
         QStringLiteral("https://example.com/help?a=1")},
        {"not a URL", QStringLiteral("no url at all"), {kGnome}, {}, {}, {}},
        {"shell text is no command", QStringLiteral("x; gnome-control-center sound"), {kGnome}, {}, {}, {}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir bin;
        ASSERT_TRUE(bin.isValid());
        for (const QString& program : c.installed)
            ASSERT_TRUE(installFakeProgram(bin.path(), program));
        test::ScopedEnvironment path("PATH", bin.path().toUtf8());

        QList<QUrl> opened;
        SystemSettingsLinks links([&](const QUrl& url) {
            opened.append(url);
            return true;
        });
        links.open(c.link);

        if (!c.expectedProgram.isEmpty()) {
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
        EXPECT_EQ(opened, c.expectedUrl.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(c.expectedUrl)});
    }
}

} // namespace
} // namespace corvandle::integration
