#include "shell/ProgramInstance.h"

#include "common/InstanceBus.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QTimer>

using namespace corvandle::shell;
using corvandle::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// A second process's view of the bus: its own connection.
QDBusConnection otherConnection(const char* name)
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(name));
}

TEST(ProgramInstance, OneInstanceOwnsTheNameAndASecondStartMakesItReopen)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    ProgramInstance first;
    int reopens = 0;
    QList<QUrl> callbacks;
    first.setReopenHandler([&] { ++reopens; });
    first.setCallbackHandler([&](const QUrl& url) { callbacks.append(url); });
    ASSERT_EQ(first.claim(), ProgramInstance::Claim::Owned);

    QDBusConnection second = otherConnection("second-start");
    ProgramInstance secondInstance(second);
    EXPECT_EQ(secondInstance.claim(), ProgramInstance::Claim::HeldByAnother);

    EXPECT_EQ(settleProgramInstance(secondInstance, false, second), std::optional<int>(0));
    ASSERT_TRUE(waitUntil([&] { return reopens == 1; }));

    // A login start while the user's instance runs just ends.
    EXPECT_EQ(settleProgramInstance(secondInstance, true, second), std::optional<int>(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(reopens, 1);
    EXPECT_TRUE(callbacks.isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("second-start"));
}

TEST(ProgramInstance, WithoutAnInstanceASecondStartFindsNone)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    EXPECT_EQ(askRunningInstanceToReopen(), ReopenRequest::NoInstance);
}

// A freshly installed copy asks the running one to quit and starts at once:
// it must not hand itself to the instance that is ending, but take over.
TEST(ProgramInstance, AStartWhileTheInstanceQuitsWaitsAndThenRunsAsTheInstance)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    QDBusConnection oldBus = otherConnection("old-instance");
    auto old = std::make_unique<ProgramInstance>(oldBus);
    int oldReopens = 0;
    old->setReopenHandler([&] { ++oldReopens; });
    ASSERT_EQ(old->claim(), ProgramInstance::Claim::Owned);
    old->setQuitting();

    ProgramInstance fresh;
    EXPECT_EQ(askRunningInstanceToReopen(), ReopenRequest::InstanceQuitting);
    // The old instance ends a moment later.
    QTimer::singleShot(50ms, [&] { old.reset(); });
    EXPECT_EQ(settleProgramInstance(fresh, false), std::nullopt);
    EXPECT_TRUE(fresh.owned());
    EXPECT_EQ(oldReopens, 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("old-instance"));
}

} // namespace
