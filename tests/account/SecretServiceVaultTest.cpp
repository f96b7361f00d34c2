// The session item in the real Secret Service of the test environment
// (gnome-keyring on the private session bus). The locked-keyring case locks
// the default collection through the Secret Service and unlocks it again with
// the environment's password through gnome-keyring's prompt-less interface.

// GLib's headers use "signals" as an identifier: they come before any Qt header.
#include <libsecret/secret.h>

#include "account/GetrandomSecureRandom.h"
#include "account/MacAccountAuthService.h"
#include "account/SecretServiceVault.h"
#include "account/StoredSession.h"
#include "common/QtHttpClient.h"
#include "support/AccountServer.h"
#include "support/NoBrowser.h"
#include "support/AwaitTask.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace corvandle;
using namespace corvandle::account;
using namespace corvandle::test;
using namespace std::chrono_literals;
using Store = SessionVault::Store;

namespace {

// Bounds how long the vault's queued work may take to drain in set-up, tear-down and the
// locked-keyring case, so a stuck worker fails an assertion instead of hanging the test.
constexpr auto kDeadline = 20s;
// Sent as the master password when unlocking; if it differs from the environment keyring's
// password the unlock fails, and the next SetUp then finds the default collection still locked.
constexpr const char* kKeyringPassword = "test-password";

// Direct Secret Service calls for set-up and inspection, independent of the vault.
class SecretServiceProbe {
public:
    // Takes GLib's session-bus connection; on failure m_bus stays null, and only a non-null one is
    // unreferenced on destruction.
    SecretServiceProbe() { m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }
    ~SecretServiceProbe()
    {
        if (m_bus)
            g_object_unref(m_bus);
    }

    // Items with the session's attributes, locked or not.
    int itemCount()
    {
        GError* error = nullptr;
        // SearchItems answers with two path arrays, unlocked items first and locked ones second;
        // both are counted so an item in a locked collection still shows. A failed call yields -1,
        // which no assertion here expects.
        GVariant* reply = callService("SearchItems", g_variant_new("(@a{ss})", attributes()), "(aoao)", &error);
        if (!reply) {
            g_error_free(error);
            return -1;
        }
        GVariant* unlocked = g_variant_get_child_value(reply, 0);
        GVariant* locked = g_variant_get_child_value(reply, 1);
        const int count = static_cast<int>(g_variant_n_children(unlocked) + g_variant_n_children(locked));
        g_variant_unref(unlocked);
        g_variant_unref(locked);
        g_variant_unref(reply);
        return count;
    }

    bool lockDefaultCollection()
    {
        // Lock takes an array of object paths and replies with the paths it locked plus a prompt
        // path; the prompt is never followed, so success only means the call raised no error.
        const QByteArray path = defaultCollection();
        const char* paths[] = {path.constData(), nullptr};
        GError* error = nullptr;
        GVariant* reply = callService("Lock", g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), "(aoo)", &error);
        return finish(reply, error);
    }

    bool unlockDefaultCollection()
    {
        GError* error = nullptr;
        // A "plain" session carries secrets unencrypted, which lets the password below travel as
        // raw bytes; the returned session path is what the secret struct must name.
        GVariant* opened = callService("OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")),
                                       "(vo)", &error);
        // finish is given no reply here, only the error, so a failed OpenSession is recorded as a
        // test failure before returning.
        if (!finish(nullptr, error) || !opened)
            return false;
        GVariant* output = nullptr;
        const gchar* session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        const QByteArray sessionPath(session);
        g_variant_unref(output);
        g_variant_unref(opened);

        const QByteArray collection = defaultCollection();
        // Secret struct of session path, parameters, value and content type; the parameters are
        // empty because a plain session needs none.
        GVariant* secret = g_variant_new(
            "(o@ay@ays)", sessionPath.constData(), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kKeyringPassword, strlen(kKeyringPassword), 1),
            "text/plain");
        // gnome-keyring's own interface unlocks with the master password directly, without the
        // prompt the standard Unlock call would open on the test display.
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", collection.constData(), secret), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
            nullptr, &error);
        return finish(reply, error);
    }

    bool isDefaultCollectionLocked()
    {
        GError* error = nullptr;
        // Reads the collection's Locked property. A failed call counts as unlocked, so SetUp's
        // check and TearDown's unlock both treat it that way.
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.secrets", defaultCollection().constData(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (!reply) {
            g_error_free(error);
            return false;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        const bool locked = g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        return locked;
    }

private:
    // The same service and account attributes the vault tags its session item with, so SearchItems
    // finds exactly that item.
    static GVariant* attributes()
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&builder, "{ss}", "service", kSessionItemService);
        g_variant_builder_add(&builder, "{ss}", "account", kSessionItemAccount);
        return g_variant_builder_end(&builder);
    }

    // Every Service-interface call goes to the fixed service object with a 10 s timeout, and GDBus
    // rejects a reply that doesn't match replyType.
    GVariant* callService(const char* method, GVariant* arguments, const char* replyType, GError** error)
    {
        return g_dbus_connection_call_sync(m_bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                           "org.freedesktop.Secret.Service", method, arguments,
                                           G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error);
    }

    // Resolves the "default" alias to the collection path, or an empty array on failure. The path
    // is copied before the reply is unreferenced, since "&o" only borrows it.
    QByteArray defaultCollection()
    {
        GError* error = nullptr;
        GVariant* reply = callService("ReadAlias", g_variant_new("(s)", "default"), "(o)", &error);
        if (!reply) {
            g_error_free(error);
            return {};
        }
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        const QByteArray result(path);
        g_variant_unref(reply);
        return result;
    }

    // Consumes both the reply and the error; any error is reported as a test failure and makes the
    // result false.
    static bool finish(GVariant* reply, GError* error)
    {
        if (reply)
            g_variant_unref(reply);
        if (error) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return false;
        }
        return true;
    }

    GDBusConnection* m_bus = nullptr;
};

// Builds sessions that differ only in their access token, which each test reads back to tell which
// write is stored.
StoredSession session(const char* access)
{
    StoredSession s;
    s.accessToken = QString::fromLatin1(access);
    s.refreshToken = QStringLiteral("refresh");
    s.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    s.email = QStringLiteral("user@example.com");
    s.clientID = QStringLiteral("emailclient00000000000000");
    return s;
}

class SecretServiceVaultTest : public ::testing::Test {
protected:
    // Requires an unlocked collection and no session item, so a lock or item a previous test left
    // behind fails here instead of skewing this test.
    void SetUp() override
    {
        CORVANDLE_REQUIRE_TEST_ENV();
        ASSERT_FALSE(probe.isDefaultCollectionLocked());
        clear();
    }
    void TearDown() override
    {
        // Unlocks whatever a failed locked-keyring test left locked, then clears, so later tests
        // start from the same state.
        if (probe.isDefaultCollectionLocked())
            probe.unlockDefaultCollection();
        clear();
    }
    void clear()
    {
        // A fresh vault whose erase must have finished (waitForIdle) before the item count is
        // checked.
        SecretServiceVault vault;
        vault.erase(Store::DataProtection);
        ASSERT_TRUE(vault.waitForIdle(kDeadline));
        ASSERT_EQ(probe.itemCount(), 0);
    }

    SecretServiceProbe probe;
};

TEST_F(SecretServiceVaultTest, WritesReplaceTheOneItemAndOutliveTheVault)
{
    {
        SecretServiceVault vault;
        ASSERT_TRUE(vault.isAvailable());
        EXPECT_EQ(vault.write(Store::DataProtection, session("first").toJson()), SessionVault::WriteStatus::Accepted);
        EXPECT_EQ(vault.write(Store::DataProtection, session("second").toJson()), SessionVault::WriteStatus::Accepted);
    } // queued writes finish before the vault is gone
    // One item after two writes: the second replaced the first instead of adding another.
    EXPECT_EQ(probe.itemCount(), 1);

    SecretServiceVault reopened;
    // A new vault reads what the destroyed one wrote, so the item outlives its writer.
    const auto item = awaitTask(reopened.read(Store::DataProtection));
    ASSERT_TRUE(item);
    EXPECT_EQ(StoredSession::fromJson(*item)->accessToken, "second");

    reopened.erase(Store::DataProtection);
    EXPECT_FALSE(awaitTask(reopened.read(Store::DataProtection)));
    EXPECT_EQ(probe.itemCount(), 0);
}

TEST_F(SecretServiceVaultTest, LegacyStoreDoesNotExistOnLinux)
{
    SecretServiceVault vault;
    // Not waited for; the final read expects to see this write, so it must land before that read.
    vault.write(Store::DataProtection, session("current").toJson());
    EXPECT_EQ(vault.write(Store::Legacy, session("legacy").toJson()), SessionVault::WriteStatus::Refused);
    EXPECT_FALSE(awaitTask(vault.read(Store::Legacy)));
    // Erasing the refused Legacy store must not touch the DataProtection item.
    vault.erase(Store::Legacy);
    EXPECT_EQ(StoredSession::fromJson(*awaitTask(vault.read(Store::DataProtection)))->accessToken, "current");
}

TEST_F(SecretServiceVaultTest, LockedKeyringReadsAsNoneAndIsLeftAlone)
{
    SecretServiceVault vault;
    vault.write(Store::DataProtection, session("kept").toJson());
    // Waits so the item exists before the collection is locked.
    ASSERT_TRUE(vault.waitForIdle(kDeadline));
    ASSERT_TRUE(probe.lockDefaultCollection());
    ASSERT_TRUE(probe.isDefaultCollectionLocked());

    // None of these may prompt: the test environment has a display, so a prompt
    // would hang until the vault's read deadline or the test's timeout.
    EXPECT_FALSE(awaitTask(vault.read(Store::DataProtection)));
    // Both calls target a locked collection; once they drain the collection is still locked, and
    // after unlocking the "kept" item is unchanged with a count of one.
    vault.write(Store::DataProtection, session("lost").toJson());
    vault.erase(Store::DataProtection);
    ASSERT_TRUE(vault.waitForIdle(kDeadline));
    EXPECT_TRUE(probe.isDefaultCollectionLocked());

    ASSERT_TRUE(probe.unlockDefaultCollection());
    const auto item = awaitTask(vault.read(Store::DataProtection));
    ASSERT_TRUE(item);
    EXPECT_EQ(StoredSession::fromJson(*item)->accessToken, "kept");
    EXPECT_EQ(probe.itemCount(), 1);
}

// The whole road: an email sign-in stores the session, a new service (a
// restart) is signed in from it, and a sign-out is still in force after the
// next restart.
TEST_F(SecretServiceVaultTest, SessionSurvivesRestartsAndSoDoesSignOut)
{
    // The tokens the scripted server hands out on sign-in, which the second start must restore.
    FakeHttpServer server;
    scriptSignedInAccount(
        server, QJsonObject{{"AccessToken", "kept-access"}, {"RefreshToken", "kept-refresh"}, {"ExpiresIn", 3600}});
    const BuildSettings settings = settingsFor(server);
    QtHttpClient http;
    NoBrowser browser;
    GetrandomSecureRandom random;

    // A start, once the stored session has been read.
    auto restart = [&](SecretServiceVault& vault) {
        auto service = std::make_unique<MacAccountAuthService>(http, vault, browser, random, settings);
        // Until the stored session is read, isSignedIn does not yet reflect it.
        EXPECT_TRUE(waitUntil([&] { return !service->isRestoringSession(); }));
        return service;
    };
    {
        SecretServiceVault vault;
        auto service = restart(vault);
        EXPECT_FALSE(service->isSignedIn());
        awaitTask(service->signIn(QStringLiteral("user@example.com"), QStringLiteral("pw")));
        ASSERT_TRUE(service->isSignedIn());
    }
    {
        SecretServiceVault vault;
        auto service = restart(vault);
        EXPECT_TRUE(service->isSignedIn());
        ASSERT_TRUE(service->session());
        EXPECT_EQ(service->session()->accessToken, "kept-access");
        EXPECT_EQ(service->session()->refreshToken, QStringLiteral("kept-refresh"));
        // Waits for the profile fetch the restored session starts before signing out.
        ASSERT_TRUE(waitUntil([&] { return service->profile().has_value(); }));
        service->signOut();
    }
    {
        SecretServiceVault vault;
        EXPECT_FALSE(restart(vault)->isSignedIn());
    }
    // No item left: the sign-out erased it, which is why the third start is signed out.
    EXPECT_EQ(probe.itemCount(), 0);
}

TEST_F(SecretServiceVaultTest, LockedKeyringAtStartMeansSignedOutWithoutText)
{
    {
        SecretServiceVault vault;
        // Destroying this vault drains the write, so the item exists before the collection is
        // locked.
        vault.write(Store::DataProtection, session("kept").toJson());
    }
    ASSERT_TRUE(probe.lockDefaultCollection());
    QtHttpClient http;
    NoBrowser browser;
    GetrandomSecureRandom random;
    SecretServiceVault vault;
    // Settings from the build, with no scripted server.
    MacAccountAuthService service(http, vault, browser, random, BuildSettings::fromBuild());
    ASSERT_TRUE(waitUntil([&] { return !service.isRestoringSession(); }));
    EXPECT_FALSE(service.isSignedIn());
    // A locked keyring reads as no stored session, not as an error the user would see.
    EXPECT_FALSE(service.lastError());
}

} // namespace
