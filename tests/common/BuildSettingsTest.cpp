/*
 * Tests BuildSettings::validate and the addresses derived from the base URLs. Every case starts
 * from fromBuild(), whose values are shown to pass, and changes a single field, so a rejection can
 * only come from that field. Where the test reads the message, it must name the field. Addresses
 * must be https, or plain http only to a loopback host. The derived sign-in and update addresses
 * must come out the same whether or not the base ends in a slash.
 */
#include "common/BuildSettings.h"

#include <gtest/gtest.h>

using corvandle::BuildSettings;

namespace {

// Each call returns a fresh copy, so a change made in one loop pass never leaks into the next.
BuildSettings validSettings()
{
    return BuildSettings::fromBuild();
}

struct AddressCase {
    const char* url;
    bool accepted;
};

class ApiAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ApiAddressTest, AcceptsHttpsAndLoopbackHttpOnly)
{
    BuildSettings s = validSettings();
    s.apiBaseURL = QUrl(QString::fromLatin1(GetParam().url));
    const auto checked = s.validate();
    EXPECT_EQ(checked.hasValue(), GetParam().accepted) << GetParam().url;
    // A rejection must name apiBaseURL in its message, so the user can tell which setting failed.
    if (!checked) {
        EXPECT_TRUE(checked.error().contains(QLatin1String("apiBaseURL"))) << checked.error().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ApiAddressTest,
    ::testing::Values(AddressCase{"https://api.example.com", true}, AddressCase{"HTTPS://api.example.com", true},
                      AddressCase{"http://127.0.0.1:8080", true}, AddressCase{"http://127.5.0.1", true},
                      AddressCase{"http://localhost:1234", true}, AddressCase{"http://[::1]:99", true},
                      AddressCase{"http://api.example.com", false}, AddressCase{"http://10.0.0.1", false},
                      AddressCase{"http://127.0.0.1.example.com", false}, AddressCase{"ftp://127.0.0.1", false},
                      AddressCase{"/relative/path", false}, AddressCase{"", false},
                      AddressCase{"https://", false}));

TEST(BuildSettingsTest, BuiltInValuesPassTheStartUpCheck)
{
    const auto checked = BuildSettings::fromBuild().validate();
    EXPECT_TRUE(checked.hasValue()) << (checked ? std::string() : checked.error().toStdString());
}

TEST(BuildSettingsTest, EveryAddressIsChecked)
{
    // These are member pointers to every URL field. Each one is set to plain http to a
    // non-loopback host, and validate must refuse it.
    QUrl BuildSettings::*addresses[] = {
        &BuildSettings::apiBaseURL,          &BuildSettings::cognitoEndpointURL,
        &BuildSettings::appleAuthorizationEndpoint, &BuildSettings::googleAuthorizationEndpoint,
        &BuildSettings::googleTokenEndpoint, &BuildSettings::webAppBaseURL,
        &BuildSettings::updateSiteBaseURL,
    };
    for (auto member : addresses) {
        BuildSettings s = validSettings();
        s.*member = QUrl(QStringLiteral("http://example.com/"));
        EXPECT_FALSE(s.validate().hasValue());
    }
}

TEST(BuildSettingsTest, EmptyIdentifierIsRejected)
{
    BuildSettings s = validSettings();
    // An empty emailClientID must fail validation, and the message must name that field.
    s.emailClientID.clear();
    const auto checked = s.validate();
    ASSERT_FALSE(checked.hasValue());
    EXPECT_TRUE(checked.error().contains(QLatin1String("emailClientID")));
}

TEST(BuildSettingsTest, WebSignInPageLiesUnderLogin)
{
    BuildSettings s = validSettings();
    // Both forms of the base give the same …/login/ address, so the joining neither doubles nor
    // drops a slash.
    for (const char* base : {"https://app.example.com", "https://app.example.com/"}) {
        s.webAppBaseURL = QUrl(QString::fromLatin1(base));
        EXPECT_EQ(s.webSignInPageURL().toString(), QStringLiteral("https://app.example.com/login/")) << base;
    }
}

} // namespace

TEST(BuildSettingsTest, UpdateAddressesHangOffTheSiteBase)
{
    BuildSettings s = validSettings();
    // The built-in manifest member is "linux", and it is the folder that the download and page
    // addresses use below.
    EXPECT_EQ(s.updateManifestMember, QStringLiteral("linux"));
    for (const char* base : {"https://www.example.com", "https://www.example.com/"}) {
        s.updateSiteBaseURL = QUrl(QString::fromLatin1(base));
        // The manifest sits at the site root. The download and its page sit under linux/.
        EXPECT_EQ(s.updateManifestURL().toString(), QStringLiteral("https://www.example.com/desktop-version.json"));
        EXPECT_EQ(s.updateDownloadURL().toString(), QStringLiteral("https://www.example.com/linux/Corvandle.AppImage"));
        EXPECT_EQ(s.updateDownloadPageURL().toString(), QStringLiteral("https://www.example.com/linux/"));
    }
}

TEST(BuildSettingsTest, UpdateMemberAndPathsAreChecked)
{
    struct Case {
        QString BuildSettings::*member;
        const char* value;
        const char* name;
    };
    // Each entry puts one value into one member. Validate must refuse it, and the message must
    // contain the entry's name.
    const Case cases[] = {
        {&BuildSettings::updateManifestMember, "", "updateManifestMember"},
        {&BuildSettings::updateDownloadPath, "linux/Corvandle.AppImage", "updateDownloadPath"},
        {&BuildSettings::updateDownloadPagePath, "", "updateDownloadPagePath"},
    };
    for (const Case& c : cases) {
        BuildSettings s = validSettings();
        // The pointer is applied to this copy only, so the other update fields keep their built-in
        // values.
        s.*c.member = QString::fromLatin1(c.value);
        const auto checked = s.validate();
        ASSERT_FALSE(checked.hasValue()) << c.name;
        EXPECT_TRUE(checked.error().contains(QLatin1String(c.name))) << checked.error().toStdString();
    }
}
