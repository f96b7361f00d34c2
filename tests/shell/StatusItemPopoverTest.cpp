/*
 * Tests StatusItemPopover by giving it a fake window and an Environment whose lambdas read the
 * fixture's fields, so a test can change the tray icon, the screen or the clock after construction
 * and the popover sees the change on its next call. Tray clicks toggle the popover, while the
 * opener only opens it. A close by the user holds back clicks for kReopenGuard, but a close by the
 * program does not. Openings report shownChanged and limit the window's height to the screen they
 * open on.
 */
#include "shell/StatusItemPopover.h"
#include "shell/WindowPlacement.h"

#include "GeometryPrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace corvandle::shell;
using namespace std::chrono_literals;

namespace {

// Records each call instead of drawing anything; shows counts only showAt, so a test can tell a
// fresh showing from a move.
class FakePopoverWindow final : public PopoverSurface {
public:
    QSize size() const override { return windowSize; }
    bool isShown() const override { return shown; }
    void limitHeight(int maximum) override { heightLimit = maximum; }
    void showAt(const QPoint& topLeft) override
    {
        shown = true;
        position = topLeft;
        ++shows;
    }
    void moveTo(const QPoint& topLeft) override { position = topLeft; }
    void dismiss() override { shown = false; }
    void bringToFront() override { ++frontings; }

    // Tests change this and then call windowResized to mimic the content growing.
    QSize windowSize{348, 400};
    std::optional<int> heightLimit;
    bool shown = false;
    QPoint position;
    int shows = 0;
    int frontings = 0;
};

// Geometry and available area are equal, so no panel takes space from this screen.
const ScreenArea kScreen{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)};
// Near the top right edge, so the popover opens below the icon.
const QRect kIcon(1200, 1, 22, 22);

struct Fixture {
    Fixture()
    {
        auto fake = std::make_unique<FakePopoverWindow>();
        // Kept before ownership moves into the popover; it stays valid as long as popover lives.
        window = fake.get();
        StatusItemPopover::Environment environment;
        // Each lambda captures this and reads the field when called, not when set.
        environment.trayIconGeometry = [this] { return trayIcon; };
        environment.screenAt = [this](const QPoint&) { return screen; };
        environment.primaryScreen = [this] { return screen; };
        environment.now = [this] { return now; };
        popover = std::make_unique<StatusItemPopover>(std::move(fake), environment);
    }

    FakePopoverWindow* window = nullptr;
    std::unique_ptr<StatusItemPopover> popover;
    QRect trayIcon = kIcon;
    std::optional<ScreenArea> screen = kScreen;
    // Tests move this clock by hand to step across kReopenGuard.
    std::chrono::steady_clock::time_point now{100s};
};

TEST(StatusItemPopover, TrayClicksOpenItUnderTheIconAndCloseIt)
{
    Fixture f;
    f.popover->trayClicked(kIcon);
    ASSERT_TRUE(f.window->shown);
    EXPECT_EQ(f.window->position, popoverPosition(kIcon, f.window->windowSize, kScreen.geometry, kScreen.available));
    // kIcon's bottom() is 1 + 22 - 1 = 22, so the top edge sits at 23 + kPopoverGap.
    EXPECT_EQ(f.window->position.y(), kIcon.bottom() + 1 + kPopoverGap);

    f.popover->trayClicked(kIcon);
    EXPECT_FALSE(f.window->shown);

    f.popover->trayClicked(kIcon);
    EXPECT_TRUE(f.window->shown);
}

// The click on the tray icon takes the focus from the popover, which closes;
// that same click must not open it again.
TEST(StatusItemPopover, AClickRightAfterAFocusLossCloseDoesNotReopen)
{
    Fixture f;
    f.popover->trayClicked(kIcon);
    f.popover->closedByUser();
    EXPECT_FALSE(f.window->shown);

    // 120 ms is still inside the guard, so this click is swallowed.
    f.now += 120ms;
    f.popover->trayClicked(kIcon);
    EXPECT_FALSE(f.window->shown);

    // Now 120 ms past the guard, so the click opens it again.
    f.now += StatusItemPopover::kReopenGuard;
    f.popover->trayClicked(kIcon);
    EXPECT_TRUE(f.window->shown);
}

TEST(StatusItemPopover, ACloseByTheProgramDoesNotHoldBackTheNextClick)
{
    Fixture f;
    f.popover->openStatusItemPopover();
    // close() starts no guard, unlike closedByUser().
    f.popover->close();
    f.popover->trayClicked(kIcon);
    EXPECT_TRUE(f.window->shown);
}

TEST(StatusItemPopover, TheOpenerOpensAtTheIconOrFreeStanding)
{
    Fixture withTray;
    EXPECT_TRUE(withTray.popover->openStatusItemPopover());
    EXPECT_EQ(withTray.window->position,
              popoverPosition(kIcon, withTray.window->windowSize, kScreen.geometry, kScreen.available));

    // No tray (or one that gives no geometry): the top right of the screen.
    Fixture noTray;
    // An empty rect stands for a tray that gives no geometry.
    noTray.trayIcon = QRect();
    EXPECT_TRUE(noTray.popover->openStatusItemPopover());
    EXPECT_TRUE(noTray.window->shown);
    EXPECT_EQ(noTray.window->position, freeStandingPopoverPosition(noTray.window->windowSize, kScreen.available));

    Fixture noScreen;
    noScreen.trayIcon = QRect();
    noScreen.screen.reset();
    // With no tray and no screen there is nowhere to place it, so the opener reports failure.
    EXPECT_FALSE(noScreen.popover->openStatusItemPopover());
    EXPECT_FALSE(noScreen.window->shown);
}

TEST(StatusItemPopover, TheOpenerLeavesAnOpenPopoverOpen)
{
    Fixture f;
    f.popover->trayClicked(kIcon);
    EXPECT_TRUE(f.popover->openStatusItemPopover());
    EXPECT_TRUE(f.window->shown);
    // The opener calls showAt again on an already shown window instead of skipping it.
    EXPECT_EQ(f.window->shows, 2) << "brought to the front again";
}

TEST(StatusItemPopover, AboveABottomPanelItsLowerEdgeStaysAtTheIconWhenItGrows)
{
    Fixture f;
    const QRect bottomIcon(1200, 776, 24, 24);
    f.popover->trayClicked(bottomIcon);
    // The bottom edge sits kPopoverGap above the icon's top (776), so y = 776 - kPopoverGap - 400.
    EXPECT_EQ(f.window->position.y() + f.window->windowSize.height(), bottomIcon.top() - kPopoverGap);

    f.window->windowSize.setHeight(520);
    f.popover->windowResized();
    // Growing by 120 moves the top up by 120, which keeps the bottom edge fixed.
    EXPECT_EQ(f.window->position.y() + 520, bottomIcon.top() - kPopoverGap);
    EXPECT_EQ(f.window->shows, 1) << "moved, not shown again";
}

// The shell hides the tray icon's tooltip while the popover is open.
TEST(StatusItemPopover, SaysWhenItOpensAndCloses)
{
    Fixture f;
    std::vector<bool> changes;
    QObject::connect(f.popover.get(), &StatusItemPopover::shownChanged, [&](bool shown) { changes.push_back(shown); });

    f.popover->trayClicked(kIcon);
    f.popover->closedByUser();
    f.now += 1s;
    f.popover->trayClicked(kIcon);
    // The second click closes it, so the following close() has nothing to report.
    f.popover->trayClicked(kIcon);
    f.popover->close();
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false})) << "a close of a closed one says nothing";
}

// The window never grows past its screen's usable height: a small screen (or
// a large scale) gets a window whose panel scrolls. Told before it is placed,
// on every opening, for the screen it opens on.
TEST(StatusItemPopover, EachOpeningLimitsTheHeightToTheScreenItOpensOn)
{
    Fixture f;
    // A 24 px panel leaves 509 usable pixels, and the limit keeps kScreenMargin free at both ends.
    f.screen = ScreenArea{QRect(0, 0, 853, 533), QRect(0, 24, 853, 509)};
    f.popover->trayClicked(kIcon);
    EXPECT_EQ(f.window->heightLimit, 509 - 2 * kScreenMargin);

    f.popover->close();
    f.trayIcon = QRect();
    // This opening reads the new screen, so the limit follows it to 400 - 2 * kScreenMargin.
    f.screen = ScreenArea{QRect(0, 0, 640, 400), QRect(0, 0, 640, 400)};
    EXPECT_TRUE(f.popover->openStatusItemPopover());
    EXPECT_EQ(f.window->heightLimit, 400 - 2 * kScreenMargin);
}

} // namespace
