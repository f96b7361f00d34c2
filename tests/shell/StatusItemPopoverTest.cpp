#include "shell/StatusItemPopover.h"
#include "shell/WindowPlacement.h"

#include "GeometryPrinters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvandle::shell;
using namespace std::chrono_literals;

namespace {

class FakePopoverWindow final : public PopoverSurface {
public:
    QSize size() const override { return windowSize; }
    bool isShown() const override { return shown; }
    void showAt(const QPoint& topLeft) override
    {
        shown = true;
        position = topLeft;
        ++shows;
    }
    void moveTo(const QPoint& topLeft) override { position = topLeft; }
    void dismiss() override { shown = false; }
    void bringToFront() override { ++frontings; }

    QSize windowSize{348, 400};
    bool shown = false;
    QPoint position;
    int shows = 0;
    int frontings = 0;
};

const ScreenArea kScreen{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)};
const QRect kIcon(1200, 1, 22, 22);

struct Fixture {
    Fixture()
    {
        auto fake = std::make_unique<FakePopoverWindow>();
        window = fake.get();
        StatusItemPopover::Environment environment;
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
    std::chrono::steady_clock::time_point now{100s};
};

TEST(StatusItemPopover, TrayClicksOpenItUnderTheIconAndCloseIt)
{
    Fixture f;
    f.popover->trayClicked(kIcon);
    ASSERT_TRUE(f.window->shown);
    EXPECT_EQ(f.window->position, popoverPosition(kIcon, f.window->windowSize, kScreen.geometry, kScreen.available));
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

    f.now += 120ms;
    f.popover->trayClicked(kIcon);
    EXPECT_FALSE(f.window->shown);

    f.now += StatusItemPopover::kReopenGuard;
    f.popover->trayClicked(kIcon);
    EXPECT_TRUE(f.window->shown);
}

TEST(StatusItemPopover, ACloseByTheProgramDoesNotHoldBackTheNextClick)
{
    Fixture f;
    f.popover->openStatusItemPopover();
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
    noTray.trayIcon = QRect();
    EXPECT_TRUE(noTray.popover->openStatusItemPopover());
    EXPECT_TRUE(noTray.window->shown);
    EXPECT_EQ(noTray.window->position, freeStandingPopoverPosition(noTray.window->windowSize, kScreen.available));

    Fixture noScreen;
    noScreen.trayIcon = QRect();
    noScreen.screen.reset();
    EXPECT_FALSE(noScreen.popover->openStatusItemPopover());
    EXPECT_FALSE(noScreen.window->shown);
}

TEST(StatusItemPopover, TheOpenerLeavesAnOpenPopoverOpen)
{
    Fixture f;
    f.popover->trayClicked(kIcon);
    EXPECT_TRUE(f.popover->openStatusItemPopover());
    EXPECT_TRUE(f.window->shown);
    EXPECT_EQ(f.window->shows, 2) << "brought to the front again";
}

TEST(StatusItemPopover, AboveABottomPanelItsLowerEdgeStaysAtTheIconWhenItGrows)
{
    Fixture f;
    const QRect bottomIcon(1200, 776, 24, 24);
    f.popover->trayClicked(bottomIcon);
    EXPECT_EQ(f.window->position.y() + f.window->windowSize.height(), bottomIcon.top() - kPopoverGap);

    f.window->windowSize.setHeight(520);
    f.popover->windowResized();
    EXPECT_EQ(f.window->position.y() + 520, bottomIcon.top() - kPopoverGap);
    EXPECT_EQ(f.window->shows, 1) << "moved, not shown again";
}

} // namespace
