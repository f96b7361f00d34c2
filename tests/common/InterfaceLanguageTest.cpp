/*
 * Tests prefersChinese and localeIdentifier in two ways. First as functions of explicit inputs,
 * through a case table. Then as the no-argument forms that read LANGUAGE, LC_ALL, LC_MESSAGES and
 * LANG. The environment tests unset LC_ALL and LC_MESSAGES first. Each braced block then sets its
 * own values through ScopedEnvironment, so every expectation shows that a call reads the
 * environment again.
 */
#include "common/InterfaceLanguage.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

using corvandle::prefersChinese;
using corvandle::test::ScopedEnvironment;

// Only the first preferred language decides, and it must have zh as its primary subtag in any
// case: ZH-HK counts, but en-ZH does not. The locale is consulted only when the list is empty, and
// an empty locale gives false.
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
        // LANGUAGE's first entry outranks LANG, so zh_CN wins over an English LANG here, and the
        // next block shows the reverse.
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
        // With LANGUAGE unset, LANG decides, and LC_MESSAGES, once set, then takes precedence over
        // LANG.
        ScopedEnvironment messages("LC_MESSAGES", "en_US.UTF-8");
        EXPECT_FALSE(prefersChinese());
    }
}

// The service takes the language of a team recording as language_TERRITORY; a
// session without a chosen locale sends the interface language's, never "C".
TEST(LocaleIdentifier, TheLocaleElseTheInterfaceLanguage)
{
    // The encoding and any @modifier are cut off, so sr_RS@latin gives sr_RS. C, C.UTF-8, POSIX
    // and the empty locale fall back to zh_CN when chinese is set, and to en_US otherwise.
    const struct {
        const char* locale;
        bool chinese;
        const char* identifier;
    } cases[] = {
        {"zh_CN.UTF-8", true, "zh_CN"},
        {"de_DE.UTF-8", false, "de_DE"},
        {"en_GB", false, "en_GB"},
        {"sr_RS@latin", false, "sr_RS"},
        {"", false, "en_US"},
        {"C", false, "en_US"},
        {"C.UTF-8", false, "en_US"},
        {"POSIX", false, "en_US"},
        {"C", true, "zh_CN"},
        {"", true, "zh_CN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(corvandle::localeIdentifier(QLatin1String(c.locale), c.chinese), QLatin1String(c.identifier))
            << c.locale << (c.chinese ? " (Chinese)" : "");
}

TEST(LocaleIdentifier, ReadsTheEnvironmentAtEachCall)
{
    ScopedEnvironment lcAll("LC_ALL", std::nullopt);
    ScopedEnvironment lcMessages("LC_MESSAGES", std::nullopt);
    {
        ScopedEnvironment language("LANGUAGE", std::nullopt);
        ScopedEnvironment lang("LANG", "C");
        EXPECT_EQ(corvandle::localeIdentifier(), QStringLiteral("en_US"));
    }
    {
        ScopedEnvironment language("LANGUAGE", "zh_CN:en");
        ScopedEnvironment lang("LANG", "POSIX");
        // LANG is POSIX, so the fallback applies. Because LANGUAGE prefers Chinese, the fallback
        // yields zh_CN.
        EXPECT_EQ(corvandle::localeIdentifier(), QStringLiteral("zh_CN"));
    }
    {
        ScopedEnvironment language("LANGUAGE", std::nullopt);
        ScopedEnvironment lang("LANG", "fr_CA.UTF-8");
        EXPECT_EQ(corvandle::localeIdentifier(), QStringLiteral("fr_CA"));
        // LC_ALL outranks LANG, so C.UTF-8 hides fr_CA, and the result falls back to en_US.
        ScopedEnvironment all("LC_ALL", "C.UTF-8");
        EXPECT_EQ(corvandle::localeIdentifier(), QStringLiteral("en_US"));
    }
}
