// Without any Secret Service (no session bus at all) the session must live in
// memory only: nothing is written anywhere else, and signing in still works.
// A binary of its own: the bus address has to be broken before GLib first
// connects, which happens once per process.

#include "account/GetrandomSecureRandom.h"
#include "account/MacAccountAuthService.h"
#include "account/SecretServiceVault.h"
#include "common/QtHttpClient.h"
#include "support/AccountServer.h"
#include "support/NoBrowser.h"
#include "support/AwaitTask.h"
#include "support/FakeHttpServer.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvandle;
using namespace corvandle::account;
using namespace corvandle::test;
using Store = SessionVault::Store;

namespace {

class SecretServiceAbsentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvandle-test-bus");
    }
};

TEST_F(SecretServiceAbsentTest, VaultSaysUnavailableAndTheSessionLivesInMemory)
{
    SecretServiceVault vault;
    EXPECT_FALSE(vault.isAvailable());
    // Queued; the worker finds out that nobody takes it.
    EXPECT_EQ(vault.write(Store::DataProtection, "{}"), SessionVault::WriteStatus::Accepted);
    EXPECT_TRUE(vault.waitForIdle(std::chrono::seconds(30)));
    EXPECT_FALSE(awaitTask(vault.read(Store::DataProtection)));

    FakeHttpServer server;
    scriptSignedInAccount(server, QJsonObject{{"AccessToken", "mem"}});
    const BuildSettings settings = settingsFor(server);
    QtHttpClient http;
    NoBrowser browser;
    GetrandomSecureRandom random;
    const QStringList homeBefore = QDir::home().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    MacAccountAuthService service(http, vault, browser, random, settings);
    awaitTask(service.signIn(QStringLiteral("user@example.com"), QStringLiteral("pw")));
    EXPECT_TRUE(service.isSignedIn());
    ASSERT_TRUE(service.session());
    EXPECT_EQ(service.session()->accessToken, "mem");
    EXPECT_FALSE(awaitTask(vault.read(Store::DataProtection)));
    EXPECT_EQ(QDir::home().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), homeBefore);
}

} // namespace
