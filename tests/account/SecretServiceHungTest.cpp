// A Secret Service that takes the bus name but never answers (a keyring daemon
// that hangs): neither reading the stored session at start nor saving it may
// block the main thread on it, and destroying the vault at exit must not wait
// for a read at all, nor for writes longer than its deadline.
// A binary of its own: the vault's bus (a private one, started here) has to be
// chosen before GLib first connects, which happens once per process.

// GLib's headers use "signals" as an identifier: they come before any Qt header.
#include <gio/gio.h>

#include "account/GetrandomSecureRandom.h"
#include "account/MacAccountAuthService.h"
#include "account/SecretServiceVault.h"
#include "common/QtHttpClient.h"
#include "support/AccountServer.h"
#include "support/NoBrowser.h"
#include "support/AwaitTask.h"
#include "support/FakeHttpServer.h"

#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace corvandle;
using namespace corvandle::account;
using namespace corvandle::test;
using namespace std::chrono_literals;
using Store = SessionVault::Store;

namespace {

// Owns "org.freedesktop.secrets" on the given bus and swallows every method call
// made to it, so each caller waits until it gives up.
class HungSecretService {
public:
    explicit HungSecretService(const QByteArray& address)
    {
        GError* error = nullptr;
        m_connection = g_dbus_connection_new_for_address_sync(
            address.constData(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                              | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!m_connection) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_dbus_connection_add_filter(m_connection, &HungSecretService::swallow, &m_swallowed, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (!reply) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        m_owned = result == 1; // primary owner
    }
    ~HungSecretService()
    {
        if (m_connection) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
    }

    bool owned() const { return m_owned; }
    int swallowed() const { return m_swallowed; }

private:
    // Runs on GDBus's own thread.
    static GDBusMessage* swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer counter)
    {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        ++*static_cast<std::atomic<int>*>(counter);
        g_object_unref(message);
        return nullptr;
    }

    GDBusConnection* m_connection = nullptr;
    std::atomic<int> m_swallowed{0};
    bool m_owned = false;
};

// One private bus and one silent service for the whole suite: GLib keeps its
// first session-bus connection for the life of the process.
class SecretServiceHungTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = new QProcess;
        s_bus->start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(s_bus->waitForStarted(30000));
        ASSERT_TRUE(waitUntil([] { return s_bus->canReadLine(); }));
        const QByteArray address = s_bus->readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        s_service = new HungSecretService(address);
    }
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
        if (s_bus) {
            s_bus->kill();
            s_bus->waitForFinished(10000);
        }
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_service && s_service->owned());
    }

    static inline QProcess* s_bus = nullptr;
    static inline HungSecretService* s_service = nullptr;
};

TEST_F(SecretServiceHungTest, SavingNeverWaitsOnTheSecretService)
{
    SecretServiceVault vault(200ms, 100ms);
    // Queued without asking the Secret Service, which only the worker waits on.
    EXPECT_EQ(vault.write(Store::DataProtection, "{}"), SessionVault::WriteStatus::Accepted);
    // The worker hangs on the service from here on. Until its call gets there,
    // the sign-in below could finish with nothing hung at all (on a busy machine
    // the worker thread may not have run yet).
    ASSERT_TRUE(waitUntil([] { return s_service->swallowed() > 0; }));

    // The restore's read waits on the worker; the sign-in made meanwhile keeps
    // the session in memory while its save waits there too.
    FakeHttpServer server;
    scriptSignedInAccount(server, QJsonObject{{"AccessToken", "mem"}});
    QtHttpClient http;
    NoBrowser browser;
    GetrandomSecureRandom random;
    MacAccountAuthService service(http, vault, browser, random, settingsFor(server));
    EXPECT_FALSE(service.isSignedIn());
    awaitTask(service.signIn(QStringLiteral("user@example.com"), QStringLiteral("pw")));
    EXPECT_TRUE(service.isSignedIn());
    EXPECT_EQ(service.session()->accessToken, "mem");
}

// With deadlines far beyond the suite's time limit, three starts each read the
// stored session from the silent service. Each read would wait until the bus
// gives up on it (25 s apiece): the starts must not wait for them, the event
// loop must run meanwhile, and the exit must not wait either.
TEST_F(SecretServiceHungTest, TheStoredSessionIsReadWithoutHoldingTheStartOrTheExit)
{
    auto vault = std::make_unique<SecretServiceVault>(1h, 1h);
    FakeHttpServer server;
    QtHttpClient http;
    NoBrowser browser;
    GetrandomSecureRandom random;
    {
        std::vector<std::unique_ptr<MacAccountAuthService>> starts;
        for (int i = 0; i < 3; ++i) {
            starts.push_back(
                std::make_unique<MacAccountAuthService>(http, *vault, browser, random, settingsFor(server)));
            EXPECT_TRUE(starts.back()->isRestoringSession());
            EXPECT_FALSE(starts.back()->isSignedIn());
        }
        bool eventLoopRan = false;
        QTimer::singleShot(0, [&] { eventLoopRan = true; });
        ASSERT_TRUE(waitUntil([&] { return eventLoopRan; }));
        ASSERT_TRUE(waitUntil([] { return s_service->swallowed() > 0; }));
        for (const auto& start : starts)
            EXPECT_TRUE(start->isRestoringSession());
    }
    vault.reset();
}

// Each queued call would wait until the bus gives up on the silent service (25 s
// apiece): the destructor must return at its own deadline instead.
TEST_F(SecretServiceHungTest, DestroyingTheVaultGivesUpAtItsDeadline)
{
    SecretServiceVault vault(5s, 100ms);
    for (int i = 0; i < 4; ++i)
        vault.write(Store::DataProtection, "{}");
    vault.erase(Store::DataProtection);
    ASSERT_TRUE(waitUntil([] { return s_service->swallowed() > 0; }));
}

} // namespace
