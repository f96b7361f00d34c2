#include "common/InterfaceLanguage.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

using corvandle::prefersChinese;
using corvandle::test::ScopedEnvironment;

TEST(PrefersChinese, FirstPreferredLanguageElseLocale)
{
    const struct {
        QStringList languages;
        const char* locale;
        bool chinese;
    } cases[] = {
        {{"zh-Hans-CN", "en-US"}, "en_US", true},
        {{"zh-TW"}, "en_US", true},
        {{"ZH-HK"}, "en_US", true},
        {{"en-US", "zh-Hans-CN"}, "zh_CN", false},
        {{"ja-JP"}, "zh_CN", false},
        {{"en-ZH"}, "zh_CN", false},
        {{}, "zh_CN", true},
        {{}, "en_GB", false},
        {{}, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefersChinese(c.languages, QLatin1String(c.locale)), c.chinese)
            << c.languages.join(',').toStdString() << " / " << c.locale;
}

TEST(PrefersChinese, ReadsTheEnvironmentAtEachCall)
{
    ScopedEnvironment lcAll("LC_ALL", std::nullopt);
    ScopedEnvironment lcMessages("LC_MESSAGES", std::nullopt);
    {
        ScopedEnvironment language("LANGUAGE", "zh_CN:en_US");
        ScopedEnvironment lang("LANG", "en_US.UTF-8");
        EXPECT_TRUE(prefersChinese());
    }
    {
        ScopedEnvironment language("LANGUAGE", "en_US:zh_CN");
        ScopedEnvironment lang("LANG", "zh_CN.UTF-8");
        EXPECT_FALSE(prefersChinese());
    }
    {
        ScopedEnvironment language("LANGUAGE", std::nullopt);
        ScopedEnvironment lang("LANG", "zh_TW.UTF-8");
        EXPECT_TRUE(prefersChinese());
        ScopedEnvironment messages("LC_MESSAGES", "en_US.UTF-8");
        EXPECT_FALSE(prefersChinese());
    }
}
