#include "shell/MenuBarLabel.h"
#include "shell/StatusTrayIcon.h"
#include "shell/TrayIconArtwork.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvandle::shell;
using Icon = MenuBarLabel::Icon;

namespace {

TEST(MenuBarLabel, Table)
{
    const struct {
        bool recording;
        bool paused;
        double elapsed;
        Icon icon;
        const char* toolTip;
    } cases[] = {
        {false, false, 0, Icon::Idle, "Corvandle"},
        {false, false, 42, Icon::Idle, "Corvandle"}, // after the stop: the mark again
        {true, false, 7.0, Icon::Recording, "Corvandle 00:07"},
        {true, false, 7.96, Icon::Recording, "Corvandle 00:07"},
        {true, true, 7.5, Icon::Paused, "Corvandle 00:07"},
        {true, false, 3725, Icon::Recording, "Corvandle 1:02:05"},
        {true, false, std::numeric_limits<double>::quiet_NaN(), Icon::Recording, "Corvandle 00:00"},
    };
    for (const auto& c : cases) {
        const MenuBarLabel label = menuBarLabel(c.recording, c.paused, c.elapsed);
        EXPECT_EQ(label.icon, c.icon) << c.elapsed;
        EXPECT_EQ(label.toolTip, QString::fromLatin1(c.toolTip));
    }
}

class CountingSurface final : public TraySurface {
public:
    void setIcon(Icon icon) override
    {
        ++iconSets;
        lastIcon = icon;
    }
    void setToolTip(const QString& text) override
    {
        ++toolTipSets;
        lastToolTip = text;
    }
    int iconSets = 0;
    int toolTipSets = 0;
    Icon lastIcon = Icon::Idle;
    QString lastToolTip;
};

// On a StatusNotifier tray every icon or tooltip set is a D-Bus signal; the
// recording clock ticks every 0.08 s.
TEST(StatusTrayIcon, HandsTheIconAndTooltipOnOnlyWhenTheyChange)
{
    auto surface = std::make_unique<CountingSurface>();
    CountingSurface& counts = *surface;
    StatusTrayIcon tray(std::move(surface));

    tray.showLabel(menuBarLabel(false, false, 0));
    tray.showLabel(menuBarLabel(false, false, 0));
    EXPECT_EQ(counts.iconSets, 1);
    EXPECT_EQ(counts.toolTipSets, 1);

    // Two and a half seconds of ticks: the icon once, the tooltip once a second.
    for (int tick = 0; tick <= 31; ++tick)
        tray.showLabel(menuBarLabel(true, false, tick * 0.08));
    EXPECT_EQ(counts.iconSets, 2);
    EXPECT_EQ(counts.lastIcon, Icon::Recording);
    EXPECT_EQ(counts.toolTipSets, 1 + 3); // 00:00, 00:01, 00:02
    EXPECT_EQ(counts.lastToolTip, QStringLiteral("Corvandle 00:02"));

    // Paused at 00:02: the icon changes, the tooltip stays.
    tray.showLabel(menuBarLabel(true, true, 2.48));
    tray.showLabel(menuBarLabel(true, true, 2.48));
    EXPECT_EQ(counts.iconSets, 3);
    EXPECT_EQ(counts.lastIcon, Icon::Paused);
    EXPECT_EQ(counts.toolTipSets, 4);

    tray.showLabel(menuBarLabel(false, false, 0));
    EXPECT_EQ(counts.lastIcon, Icon::Idle);
    EXPECT_EQ(counts.lastToolTip, QStringLiteral("Corvandle"));
}

// The tooltip would rest over the open popover: none while it is open, and
// the latest label's once it closes. Ticks meanwhile reach the tray as icons only.
TEST(StatusTrayIcon, HasNoTooltipWhileThePopoverIsOpen)
{
    auto surface = std::make_unique<CountingSurface>();
    CountingSurface& counts = *surface;
    StatusTrayIcon tray(std::move(surface));
    tray.showLabel(menuBarLabel(true, false, 5));
    ASSERT_EQ(counts.lastToolTip, QStringLiteral("Corvandle 00:05"));

    tray.setToolTipShown(false);
    EXPECT_EQ(counts.lastToolTip, QString());
    EXPECT_EQ(tray.toolTip(), QString());
    const int sets = counts.toolTipSets;
    for (int tick = 0; tick < 40; ++tick)
        tray.showLabel(menuBarLabel(true, false, 5 + tick * 0.08));
    tray.showLabel(menuBarLabel(true, true, 8.2));
    EXPECT_EQ(counts.toolTipSets, sets);
    EXPECT_EQ(counts.lastIcon, Icon::Paused);

    tray.setToolTipShown(true);
    EXPECT_EQ(counts.lastToolTip, QStringLiteral("Corvandle 00:08"));
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Corvandle 00:08"));
}

// The three icons are told apart by colour at every size a tray asks for, and
// the idle mark keeps a dark rim so it reads on a light tray too.
TEST(TrayIconArtwork, EachStateHasItsOwnColours)
{
    for (const int side : {16, 22, 48}) {
        const QImage idle = trayIconImage(Icon::Idle, side);
        const QImage recording = trayIconImage(Icon::Recording, side);
        const QImage paused = trayIconImage(Icon::Paused, side);
        ASSERT_EQ(idle.size(), QSize(side, side));
        ASSERT_EQ(recording.size(), QSize(side, side));

        int light = 0, dark = 0, red = 0, orange = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QColor i = idle.pixelColor(x, y);
                if (i.alpha() > 200 && i.lightness() > 200)
                    ++light;
                if (i.alpha() > 60 && i.lightness() < 60)
                    ++dark;
                const QColor r = recording.pixelColor(x, y);
                if (r.alpha() > 200 && r.red() > 200 && r.green() < 100)
                    ++red;
                const QColor p = paused.pixelColor(x, y);
                if (p.alpha() > 200 && p.red() > 200 && p.green() > 120 && p.green() < 180 && p.blue() < 60)
                    ++orange;
            }
        }
        EXPECT_GT(light, 0) << side;
        EXPECT_GT(dark, 0) << side;
        EXPECT_GT(red, side) << side;
        EXPECT_GT(orange, side) << side;
    }
}

} // namespace
