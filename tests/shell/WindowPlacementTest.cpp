#include "shell/WindowPlacement.h"

#include "GeometryPrinters.h"

#include <gtest/gtest.h>

using namespace corvandle::shell;

namespace {

const QSize kPopover(348, 500);

struct PlacementCase {
    const char* name;
    QRect anchor;
    QRect screen;
    QRect available;
    QPoint expected;
};

class PopoverPlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PopoverPlacementTest, Places)
{
    const PlacementCase& c = GetParam();
    EXPECT_EQ(popoverPosition(c.anchor, kPopover, c.screen, c.available), c.expected);
}

const QRect kScreen(0, 0, 1280, 800);
const QRect kBelowTopPanel(0, 24, 1280, 776);
const QRect kAboveBottomPanel(0, 0, 1280, 760);

INSTANTIATE_TEST_SUITE_P(
    Table, PopoverPlacementTest,
    testing::Values(
        // Centred under an icon in the middle of a top panel, 4 below it.
        PlacementCase{"underTheIcon", QRect(600, 1, 22, 22), kScreen, kScreen, QPoint(611 - 174, 27)},
        // The panel is outside the usable area: the popover stays below it.
        PlacementCase{"belowATopPanel", QRect(600, 1, 22, 22), kScreen, kBelowTopPanel, QPoint(437, 32)},
        // At the right end of the panel: kept 8 inside the screen's right edge.
        PlacementCase{"rightEdge", QRect(1250, 1, 22, 22), kScreen, kBelowTopPanel, QPoint(1280 - 8 - 348, 32)},
        PlacementCase{"leftEdge", QRect(2, 1, 22, 22), kScreen, kBelowTopPanel, QPoint(8, 32)},
        // A bottom panel: above the icon, its lower edge 4 above the icon.
        PlacementCase{"aboveABottomPanel", QRect(1200, 770, 24, 24), kScreen, kAboveBottomPanel,
                      QPoint(1280 - 8 - 348, 760 - 8 - 500)},
        PlacementCase{"aboveAnIconInTheUsableArea", QRect(600, 700, 24, 24), kScreen, kScreen,
                      QPoint(612 - 174, 700 - 4 - 500)},
        // A tray without geometry: the pointer where the click was.
        PlacementCase{"atThePointer", QRect(900, 10, 1, 1), kScreen, kBelowTopPanel, QPoint(900 - 174, 32)},
        // Taller than the screen: its top stays visible.
        PlacementCase{"tallerThanTheScreen", QRect(600, 1, 22, 22), QRect(0, 0, 1280, 400), QRect(0, 24, 1280, 376),
                      QPoint(437, 32)},
        // A second screen to the right of the first.
        PlacementCase{"secondScreen", QRect(3800, 1, 22, 22), QRect(1920, 0, 1920, 1080),
                      QRect(1920, 28, 1920, 1052), QPoint(3840 - 8 - 348, 36)}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(PopoverPlacement, FreeStandingAtTheTopRightOfTheUsableArea)
{
    EXPECT_EQ(freeStandingPopoverPosition(kPopover, kScreen), QPoint(1280 - 8 - 348, 8));
    EXPECT_EQ(freeStandingPopoverPosition(kPopover, kBelowTopPanel), QPoint(1280 - 8 - 348, 32));
    EXPECT_EQ(freeStandingPopoverPosition(kPopover, QRect(1920, 28, 1920, 1052)), QPoint(3840 - 8 - 348, 36));
}

TEST(NotesPanelPlacement, TwentyFromTheTopAndTheRightOfTheUsableArea)
{
    // The panel is 332 wide: its right edge lies 20 inside the area.
    const struct {
        QRect available;
        QPoint expected;
    } cases[] = {
        {QRect(0, 0, 1280, 800), QPoint(928, 20)},
        {QRect(0, 27, 1440, 873), QPoint(1088, 47)},
        {QRect(1920, 0, 1920, 1040), QPoint(3488, 20)},
        {QRect(-1280, 100, 1280, 800), QPoint(-352, 120)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notesPanelPosition(c.available), c.expected) << c.available;
        EXPECT_EQ(notesPanelPosition(c.available).x() + kNotesPanelWidth + 20, c.available.right() + 1);
    }
}

} // namespace
