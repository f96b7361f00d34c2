/*
 * Tests CorvandleMacAppDelegate through a Fixture that replaces every Environment callback with
 * counters and queues. Work handed to `after` is only recorded until runScheduled runs it, and
 * work handed to afterSessionRestore is held while `restoring` is set until finishRestore releases
 * it. The launch tests check that a launch offers the move once and schedules a single 250 ms
 * step, and that nothing opens before that step runs. The table tests then check whether the
 * popover or the onboarding window opens, both on launch and on reopen.
 */
#include "shell/CorvandleMacAppDelegate.h"

#include "support/FakeStatusItemOpener.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvandle::shell;
using corvandle::test::FakeStatusItemOpener;

namespace {

// The Environment lambdas capture `this`, so a Fixture must stay where it was built; moving it
// would leave the delegate calling into the old address.
struct Fixture {
    explicit Fixture(bool onboarded, bool signedIn, bool trayIcon = true)
        : onboarded(onboarded)
        , signedIn(signedIn)
    {
        // Whether the fake opener finds the status item's icon; without it the popover cannot open
        // and the delegate shows onboarding instead, as the LaunchTable rows with the tray off
        // show.
        opener.iconPresent = trayIcon;
        CorvandleMacAppDelegate::Environment environment;
        // An empty answer stands for a coordinator that is gone; the delegate must then open
        // nothing, which NothingHappensOnceTheCoordinatorOrTheDelegateIsGone checks.
        environment.signedIn = [this]() -> std::optional<bool> {
            if (coordinatorGone)
                return std::nullopt;
            return this->signedIn;
        };
        // While `restoring` is set, the delegate's follow-up is parked in afterRestore; otherwise
        // it runs at once, as if the stored session had already been read.
        environment.afterSessionRestore = [this](std::function<void()> then) {
            if (restoring)
                afterRestore.push_back(std::move(then));
            else
                then();
        };
        environment.onboardingComplete = [this] { return this->onboarded; };
        // Counts each offer; returning true (moveAccepted) must end the launch before any delay is
        // scheduled.
        environment.offerMoveToApplications = [this] {
            ++moveOffers;
            return moveAccepted;
        };
        environment.opener = &opener;
        environment.showOnboarding = [this] { ++onboardingShown; };
        // Nothing runs here: the delay and the work are only recorded, so a test decides when the
        // delayed step happens by calling runScheduled.
        environment.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            delays.push_back(delay);
            scheduled.push_back(std::move(work));
        };
        delegate = std::make_unique<CorvandleMacAppDelegate>(environment);
    }

    void runScheduled()
    {
        // Moving the queue out first means work scheduled while these run waits for the next call;
        // the clear makes the moved-from vector certainly empty.
        auto work = std::move(scheduled);
        scheduled.clear();
        for (auto& w : work)
            w();
    }

    // The stored session has been read once this is false; afterRestore runs.
    void finishRestore(bool signedInNow)
    {
        // signedIn is set before the parked work runs, so the delegate reads the restored state
        // when it decides.
        restoring = false;
        signedIn = signedInNow;
        auto waiting = std::move(afterRestore);
        afterRestore.clear();
        for (auto& w : waiting)
            w();
    }

    bool onboarded;
    bool signedIn;
    bool restoring = false;
    std::vector<std::function<void()>> afterRestore;
    bool coordinatorGone = false;
    bool moveAccepted = false;
    int moveOffers = 0;
    int onboardingShown = 0;
    FakeStatusItemOpener opener;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> scheduled;
    std::unique_ptr<CorvandleMacAppDelegate> delegate;
};

struct LaunchCase {
    bool onboarded;
    bool signedIn;
    bool loginItem;
    bool trayIcon;
    int popovers;
    int onboarding;
};

TEST(AppDelegate, LaunchTable)
{
    // Columns: onboarded, signed in, login start, tray icon, expected popovers, expected
    // onboarding windows; only an onboarded, signed-in user with the icon present on a normal
    // start gets the popover.
    const LaunchCase cases[] = {
        {true, true, false, true, 1, 0},
        {true, true, true, true, 0, 0},   // a login start of an onboarded user opens nothing
        {true, true, false, false, 0, 1}, // the popover cannot open: onboarding instead
        {true, true, true, false, 0, 0},
        {true, false, false, true, 0, 1},
        {false, true, false, true, 0, 1},
        {false, true, true, true, 0, 1},  // also on a login start
        {false, false, true, true, 0, 1},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "onboarded " << c.onboarded << ", signed in " << c.signedIn
                                        << ", login " << c.loginItem << ", tray " << c.trayIcon);
        Fixture f(c.onboarded, c.signedIn, c.trayIcon);
        f.delegate->applicationDidFinishLaunching(c.loginItem);
        EXPECT_EQ(f.delegate->launchedAsLoginItem(), c.loginItem);
        // Every launch offers the move exactly once and schedules exactly one step, 250 ms later.
        EXPECT_EQ(f.moveOffers, 1);
        ASSERT_EQ(f.delays, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(250)});
        EXPECT_EQ(f.opener.openRequests + f.onboardingShown, 0) << "nothing before the delay";

        f.runScheduled();
        EXPECT_EQ(f.opener.popoversOpened, c.popovers);
        EXPECT_EQ(f.onboardingShown, c.onboarding);
    }
}

// A keyring slow to answer: the initial window, and a reopen meanwhile, wait
// until the stored session has been read, so a signed-in user gets the popover
// rather than the onboarding window.
TEST(AppDelegate, TheWindowWaitsForTheStoredSession)
{
    // With a reopen, two popovers are expected: the delayed launch window and the reopen both wait
    // on the restore and both open once it ends.
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "reopen" : "launch");
        Fixture f(true, false);
        f.restoring = true;
        f.delegate->applicationDidFinishLaunching(false);
        f.runScheduled();
        if (reopen)
            f.delegate->handleReopen();
        EXPECT_EQ(f.opener.openRequests + f.onboardingShown, 0) << "nothing while the keyring is asked";

        f.finishRestore(true);
        EXPECT_EQ(f.opener.popoversOpened, reopen ? 2 : 1);
        EXPECT_EQ(f.onboardingShown, 0);
    }
}

TEST(AppDelegate, AnAcceptedMoveEndsTheLaunchBeforeAnyWindow)
{
    Fixture f(false, false);
    f.moveAccepted = true;
    f.delegate->applicationDidFinishLaunching(false);
    EXPECT_TRUE(f.scheduled.empty());
    EXPECT_EQ(f.onboardingShown, 0);
    EXPECT_EQ(f.opener.openRequests, 0);
}

TEST(AppDelegate, NothingHappensOnceTheCoordinatorOrTheDelegateIsGone)
{
    Fixture coordinatorGone(false, false);
    coordinatorGone.delegate->applicationDidFinishLaunching(false);
    // Set after the launch but before its delayed step runs, so that step and the later reopen
    // both find no coordinator.
    coordinatorGone.coordinatorGone = true;
    coordinatorGone.runScheduled();
    coordinatorGone.delegate->handleReopen();
    EXPECT_EQ(coordinatorGone.onboardingShown, 0);
    EXPECT_EQ(coordinatorGone.opener.openRequests, 0);

    Fixture delegateGone(false, false);
    delegateGone.delegate->applicationDidFinishLaunching(false);
    // The delegate is destroyed while its delayed step is still queued; running that step
    // afterwards must show nothing.
    delegateGone.delegate.reset();
    delegateGone.runScheduled();
    EXPECT_EQ(delegateGone.onboardingShown, 0);
}

TEST(AppDelegate, ReopenTable)
{
    const struct {
        bool onboarded;
        bool signedIn;
        bool trayIcon;
        int popovers;
        int onboarding;
    } cases[] = {
        {true, true, true, 1, 0},
        {true, true, false, 0, 1},
        {true, false, true, 0, 1},
        {false, true, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "onboarded " << c.onboarded << ", signed in " << c.signedIn << ", tray "
                                        << c.trayIcon);
        Fixture f(c.onboarded, c.signedIn, c.trayIcon);
        f.delegate->applicationDidFinishLaunching(true); // a login start does not change what a reopen does
        f.runScheduled();
        // Counts taken after the launch step, so only what the reopen itself opens is compared.
        const int popoversBefore = f.opener.popoversOpened;
        const int onboardingBefore = f.onboardingShown;
        f.delegate->handleReopen();
        EXPECT_EQ(f.opener.popoversOpened - popoversBefore, c.popovers);
        EXPECT_EQ(f.onboardingShown - onboardingBefore, c.onboarding);
    }
}

} // namespace
