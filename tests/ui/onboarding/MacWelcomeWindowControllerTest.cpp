// The onboarding window's controller without a window on screen: a stand-in
// window records what the controller asks of it, over the real coordinator on
// fakes; the delay before the popover opens is run by hand.

#include "MacWelcomeViewModel.h"
#include "MacWelcomeWindowController.h"

#include "support/CoordinatorOnFakes.h"
#include "support/FakeStatusItemOpener.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace corvandle::ui {
namespace {

using test::CoordinatorOnFakes;
using test::ManualScheduler;
using namespace std::chrono_literals;

// Windows the controller builds, kept as plain records.
struct FakeWindows {
    struct Window final : WelcomeWindow {
        Window(FakeWindows& owner, std::unique_ptr<MacWelcomeViewModel> model, std::function<void()> closed)
            : owner(owner)
            , model(std::move(model))
            , closed(std::move(closed))
        {
            // Rises in the constructor and falls in the destructor, so a count of zero shows the
            // controller has let go of every window it built.
            ++owner.alive;
        }
        ~Window() override { --owner.alive; }
        MacWelcomeViewModel& view() override { return *model; }
        void front() override { ++fronts; }
        void close() override
        {
            // Taken before closed() runs, so FinishTest can tell whether the flag was written
            // before the window closed rather than after.
            owner.flagWhenClosed = MacWelcomeWindowController::hasCompletedOnboarding();
            ++owner.closes;
            // Hands control back to the controller. The tests run the scheduler after a user close
            // before they check hasWindow, so any work the controller posts from here runs there.
            closed();
        }
        // The user's close button.
        void closeByUser() { close(); }

        FakeWindows& owner;
        std::unique_ptr<MacWelcomeViewModel> model;
        std::function<void()> closed;
        int fronts = 0;
    };

    // makeWindow builds a Window, counts it in built and keeps it as last. after queues its work
    // in delayed instead of running it, so a test fires it by hand. The controller also gets the
    // scheduler the coordinator runs on, so one runAll drives both.
    MacWelcomeWindowController::Environment environment(ManualScheduler& scheduler)
    {
        MacWelcomeWindowController::Environment environment;
        environment.makeWindow = [this](std::unique_ptr<MacWelcomeViewModel> view, std::function<void()> closed) {
            ++built;
            auto window = std::make_unique<Window>(*this, std::move(view), std::move(closed));
            last = window.get();
            return window;
        };
        environment.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            delayed.push_back({delay, std::move(work)});
        };
        environment.scheduler = &scheduler;
        return environment;
    }

    // One call to after. The delay is kept so the finish test can check it is 150 ms.
    struct Delayed {
        std::chrono::milliseconds delay;
        std::function<void()> work;
    };

    int built = 0;
    int alive = 0;
    int closes = 0;
    // Stays empty until a window closes, then holds the flag as it was at the latest close.
    std::optional<bool> flagWhenClosed;
    Window* last = nullptr; // valid while alive > 0
    std::vector<Delayed> delayed;
};

class MacWelcomeWindowControllerTest : public ::testing::Test {
protected:
    // The coordinator is made signed out, on the same ManualScheduler the controller is given. The
    // opener is set so that finishing can ask for the popover.
    void SetUp() override
    {
        CoordinatorOnFakes::Setup setup;
        setup.signedIn = false;
        setup.scheduler = &scheduler;
        coordinator = &rig.make(setup);
        controller = std::make_unique<MacWelcomeWindowController>(windows.environment(scheduler));
        controller->setOpener(&opener);
    }

    ManualScheduler scheduler;
    CoordinatorOnFakes rig;
    app::CorvandleMacCoordinator* coordinator = nullptr;
    FakeWindows windows;
    test::FakeStatusItemOpener opener;
    // Declared last, so it is destroyed first, before the fakes, the windows and the rig it was
    // given.
    std::unique_ptr<MacWelcomeWindowController> controller;
};

TEST_F(MacWelcomeWindowControllerTest, ASecondShowFrontsTheOneWindowAndKeepsItsView)
{
    // Baselines are taken after SetUp, so the assertions count only the reads that show itself
    // causes.
    const int statusReads = rig.microphone.queries();
    const int deviceListings = rig.catalog.listCalls();
    controller->show(*coordinator);
    ASSERT_TRUE(controller->hasWindow());
    MacWelcomeViewModel* view = controller->view();
    EXPECT_EQ(rig.microphone.queries(), statusReads + 1) << "the permission flags are read when the view appears";
    EXPECT_EQ(rig.catalog.listCalls(), deviceListings + 1) << "the devices are listed when the view appears";
    view->signIn()->setEmail(QStringLiteral("ada@example.com"));
    view->signIn()->setPassword(QStringLiteral("secret"));
    // The view's state is filled in so the second show can prove it kept the same view object
    // instead of building a new one.
    view->openEmailForm();

    controller->show(*coordinator);

    EXPECT_EQ(windows.built, 1);
    // Two fronts: the first show fronts the window it has just built, and the second fronts that
    // same window again.
    EXPECT_EQ(windows.last->fronts, 2);
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(view->signIn()->email(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(view->signIn()->password(), QStringLiteral("secret"));
    EXPECT_TRUE(view->showEmailForm());
    EXPECT_EQ(rig.microphone.queries(), statusReads + 1) << "fronting does not refresh again";
    EXPECT_EQ(rig.catalog.listCalls(), deviceListings + 1);
}

TEST_F(MacWelcomeWindowControllerTest, AClosedWindowIsForgottenAndTheNextShowStartsAFreshView)
{
    controller->show(*coordinator);
    controller->view()->signIn()->setEmail(QStringLiteral("ada@example.com"));
    controller->view()->signIn()->setPassword(QStringLiteral("secret"));
    controller->view()->openEmailForm();

    windows.last->closeByUser();
    // Runs whatever the controller posted on hearing the close, before hasWindow and alive are
    // checked.
    scheduler.runAll();

    EXPECT_FALSE(controller->hasWindow());
    EXPECT_EQ(windows.alive, 0);
    EXPECT_FALSE(MacWelcomeWindowController::hasCompletedOnboarding()) << "closing is not finishing";

    controller->show(*coordinator);
    ASSERT_EQ(windows.built, 2);
    EXPECT_EQ(controller->view()->signIn()->email(), QString());
    EXPECT_EQ(controller->view()->signIn()->password(), QString());
    EXPECT_FALSE(controller->view()->showEmailForm());
}

// The page points at the tray icon only while one shows; the shell answers,
// and says when its answer may have changed (a tray icon came later).
TEST_F(MacWelcomeWindowControllerTest, ThePageKnowsWhetherATrayIconShows)
{
    controller->show(*coordinator);
    EXPECT_TRUE(controller->view()->trayIconShown()) << "taken as shown until the shell tells";

    bool inTray = false;
    // From here on the view takes its answer from this callback. It reads inTray by reference, so
    // the test can change the answer between calls.
    controller->setTrayPresence([&inTray] { return inTray; });
    EXPECT_FALSE(controller->view()->trayIconShown());

    inTray = true;
    // Without this call the view would keep the answer it read earlier.
    controller->trayPresenceChanged();
    EXPECT_TRUE(controller->view()->trayIconShown());

    windows.last->closeByUser();
    scheduler.runAll();
    inTray = false;
    controller->show(*coordinator);
    EXPECT_FALSE(controller->view()->trayIconShown()) << "a new window asks again";
    inTray = true;
    controller->show(*coordinator);
    EXPECT_TRUE(controller->view()->trayIconShown()) << "fronting asks again";
}

TEST_F(MacWelcomeWindowControllerTest, TheLateCloseOfAnEarlierWindowKeepsTheWindowShownSince)
{
    // The first window is closed by finishOnboarding and a second one is built. The closed
    // callback of the first only arrives when runAll runs, and it must not clear the second
    // window.
    controller->show(*coordinator);
    controller->finishOnboarding(false); // its close is heard on a later turn
    controller->show(*coordinator);
    scheduler.runAll();

    EXPECT_TRUE(controller->hasWindow());
    EXPECT_EQ(windows.alive, 1);
}

// Finishing while signed out, from the view's finish button, with the tray
// icon there or not.
class FinishTest : public MacWelcomeWindowControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FinishTest, WritesTheFlagFirstClosesAtOnceAndOpensThePopoverLater)
{
    // true runs the finish with a tray icon for the popover to open from, false without one.
    opener.iconPresent = GetParam();
    controller->show(*coordinator);
    ASSERT_FALSE(coordinator->authService().isSignedIn());

    controller->view()->finish();

    EXPECT_EQ(windows.flagWhenClosed, std::optional<bool>(true)) << "the flag is written before the window closes";
    EXPECT_FALSE(controller->hasWindow()) << "forgotten at once";
    EXPECT_EQ(windows.alive, 0);
    EXPECT_TRUE(MacWelcomeWindowController::hasCompletedOnboarding());
    ASSERT_EQ(windows.delayed.size(), 1u);
    EXPECT_EQ(windows.delayed[0].delay, 150ms);
    EXPECT_EQ(opener.openRequests, 0) << "nothing opens before the delay";

    // Runs the queued work as the 150 ms timer would, then runs anything that work posted on the
    // scheduler.
    windows.delayed[0].work();
    scheduler.runAll();

    EXPECT_EQ(opener.openRequests, 1);
    // openRequests counts every request for the popover, while popoversOpened rises only when
    // there is an icon to open it from.
    EXPECT_EQ(opener.popoversOpened, GetParam() ? 1 : 0);
    EXPECT_EQ(windows.built, 1) << "an unopened popover shows nothing else";
    EXPECT_EQ(windows.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(TrayIcon, FinishTest, ::testing::Bool());

// finishOnboarding(false) writes the flag and drops the window, but queues no delayed work.
TEST_F(MacWelcomeWindowControllerTest, FinishingWithoutAskingForThePopoverOpensNothing)
{
    controller->show(*coordinator);
    controller->finishOnboarding(false);

    EXPECT_TRUE(MacWelcomeWindowController::hasCompletedOnboarding());
    EXPECT_FALSE(controller->hasWindow());
    EXPECT_TRUE(windows.delayed.empty());
}

TEST_F(MacWelcomeWindowControllerTest, TheWindowGoesWithTheCoordinator)
{
    controller->show(*coordinator);
    // Destroying the coordinator alone must close the window and free it, with no call to the
    // controller.
    rig.destroy();

    EXPECT_FALSE(controller->hasWindow());
    EXPECT_EQ(windows.alive, 0);
}

} // namespace
} // namespace corvandle::ui
