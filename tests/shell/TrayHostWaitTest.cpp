/*
 * Checks that TrayHostWait calls its ready callback exactly once in each case: at once for an
 * ordinary start, and for a login start only when a StatusNotifier watcher with a registered host
 * is on the bus, the injected XEmbed check answers yes, or the time limit runs out. Wait builds
 * each TrayHostWait with a counting callback, a 10 ms XEmbed poll and a ten-minute default limit,
 * so in most tests only the path under test can end the wait. The tests that need a session bus
 * first check for the test environment.
 */
#include "shell/TrayHostWait.h"

#include "support/FakeStatusNotifierWatcher.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace corvandle::shell;
using corvandle::test::FakeStatusNotifierWatcher;
using corvandle::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// The callback captures `this`, so a Wait must stay where it was built; copying or moving it would
// leave the callback counting into the old object.
struct Wait {
    explicit Wait(bool atLogin, std::function<bool()> xembed = [] { return false; },
                  std::chrono::milliseconds limit = std::chrono::minutes(10))
    {
        TrayHostWait::Options options;
        options.timeLimit = limit;
        options.xembedCheckInterval = 10ms;
        options.xembedTrayPresent = std::move(xembed);
        // The count, checked again after settle(), shows the callback fires once and not once per
        // XEmbed poll.
        wait = std::make_unique<TrayHostWait>(atLogin, [this] { ++readyCalls; }, options);
    }
    std::unique_ptr<TrayHostWait> wait;
    int readyCalls = 0;
};

// Gives the event loop a few turns, so that anything already due has happened.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

TEST(TrayHostWait, AnOrdinaryStartMakesTheIconAtOnce)
{
    Wait wait(false);
    ASSERT_TRUE(waitUntil([&] { return wait.readyCalls > 0; }));
    // More event-loop turns after the first call give any second call time to arrive before the
    // count is checked.
    settle();
    EXPECT_EQ(wait.readyCalls, 1);
}

TEST(TrayHostWait, ALoginStartWaitsForAStatusNotifierTrayWithItsHost)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    Wait wait(true);
    settle();
    EXPECT_EQ(wait.readyCalls, 0);

    // The watcher comes first, the tray that hosts the icons a moment later:
    // an icon made in between would find no host and never show.
    FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());
    settle();
    EXPECT_EQ(wait.readyCalls, 0);

    watcher.setHostRegistered();
    ASSERT_TRUE(waitUntil([&] { return wait.readyCalls > 0; }));
    settle();
    EXPECT_EQ(wait.readyCalls, 1);
    EXPECT_FALSE(wait.wait->isWaiting());
}

TEST(TrayHostWait, ALoginStartWithATrayAlreadyThereDoesNotWait)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    FakeStatusNotifierWatcher watcher;
    watcher.setHostRegistered();
    ASSERT_TRUE(watcher.start());
    Wait statusNotifier(true);
    ASSERT_TRUE(waitUntil([&] { return statusNotifier.readyCalls > 0; }));

    // An ordinary start whose XEmbed check always answers yes.
    Wait xembed(false, [] { return true; });
    ASSERT_TRUE(waitUntil([&] { return xembed.readyCalls > 0; }));
}

TEST(TrayHostWait, ALoginStartTakesAnXEmbedTrayThatAppearsLater)
{
    bool trayThere = false;
    Wait wait(true, [&] { return trayThere; });
    settle();
    EXPECT_EQ(wait.readyCalls, 0);
    trayThere = true;
    ASSERT_TRUE(waitUntil([&] { return wait.readyCalls > 0; }));
    settle();
    EXPECT_EQ(wait.readyCalls, 1);
}

TEST(TrayHostWait, ALoginStartMakesTheIconAnywayWhenTheLimitEnds)
{
    // The tray never appears, so the 30 ms limit is the only way out; the icon is still made,
    // once.
    Wait wait(true, [] { return false; }, 30ms);
    ASSERT_TRUE(waitUntil([&] { return wait.readyCalls > 0; }));
    settle();
    EXPECT_EQ(wait.readyCalls, 1);
}

} // namespace
