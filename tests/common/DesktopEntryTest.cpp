#include "common/DesktopEntry.h"

#include <gtest/gtest.h>

using namespace corvandle;

// Quoted only where the Exec rules reserve a character: a launcher that reads
// the first word as it stands (xdg-open without a detected desktop) then finds
// a plain program. Whatever the form, a reader that follows the rules gets the
// argument back exactly.
TEST(DesktopEntry, ExecArgumentsAreQuotedOnlyWhereTheRulesAskForIt)
{
    const struct {
        QString argument;
        QString written;
    } cases[] = {
        {QStringLiteral("/usr/bin/corvandle"), QStringLiteral("/usr/bin/corvandle")},
        {QStringLiteral("/home/ada/Apps/Corvandle-0.1_x86+64.AppImage"),
         QStringLiteral("/home/ada/Apps/Corvandle-0.1_x86+64.AppImage")},
        {QStringLiteral("/home/ada/程序/corvandle"), QStringLiteral("/home/ada/程序/corvandle")},
        {QStringLiteral("--login-item"), QStringLiteral("--login-item")},
        {QStringLiteral("/opt/50%/corvandle"), QStringLiteral("/opt/50%%/corvandle")},
        {QStringLiteral("/opt/My Apps/corvandle"), QStringLiteral("\"/opt/My Apps/corvandle\"")},
        {QStringLiteral("/opt/it's/corvandle"), QStringLiteral("\"/opt/it's/corvandle\"")},
        {QStringLiteral("~/corvandle"), QStringLiteral("\"~/corvandle\"")},
        {QStringLiteral("/opt/a=b/corvandle"), QStringLiteral("\"/opt/a=b/corvandle\"")},
        {QStringLiteral("/opt/a;b|c&d(e)*?#<>/corvandle"), QStringLiteral("\"/opt/a;b|c&d(e)*?#<>/corvandle\"")},
        // \" \$ \` \\ inside the quotes, then every backslash doubled as a string value.
        {QStringLiteral(R"(/opt/$HOME/`id`/"q"/back\slash 50%)"),
         QStringLiteral(R"("/opt/\\$HOME/\\`id\\`/\\"q\\"/back\\\\slash 50%%")")},
        {QString(), QStringLiteral("\"\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        const QString written = quoteExecArgument(c.argument);
        EXPECT_EQ(written, c.written);

        const QString entry = QStringLiteral("[Desktop Entry]\nExec=%1 %u\n").arg(written);
        const auto arguments = splitExecValue(desktopEntryValues(entry).value(QStringLiteral("Exec")));
        ASSERT_TRUE(arguments) << arguments.error().toStdString();
        EXPECT_EQ(*arguments, (QStringList{c.argument, QStringLiteral("%u")}));
    }
}
