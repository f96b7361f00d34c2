/*
 * Tests Theme against the application palette. The dark flag follows the Window colour's
 * lightness. A live palette change must update isDark, primary, windowBackground and fill, and
 * emit schemeChanged once per switch. Fonts are sized in whole pixels with a fixed-pitch family
 * for digits, and line thicknesses snap to whole device pixels; the fixture puts back the palette
 * each test started with.
 */
#include "ui/Theme.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using corvandle::ui::Theme;

namespace {

// Only the Window role differs from a default palette, so the dark flag can only come from that
// colour.
QPalette paletteWithWindow(const QColor& window)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    return palette;
}

// Puts the application palette back after a test changed it.
class ThemeTest : public testing::Test {
protected:
    void TearDown() override { QGuiApplication::setPalette(m_original); }
    QPalette m_original = QGuiApplication::palette();
};

// Grey 140 is light and grey 110 is dark, so the cut between schemes lies between those two
// lightnesses.
TEST_F(ThemeTest, SchemeFollowsTheWindowColoursLightness)
{
    const struct {
        QColor window;
        bool dark;
    } cases[] = {
        {QColor(236, 236, 236), false}, {QColor(255, 255, 255), false}, {QColor(50, 50, 50), true},
        {QColor(30, 30, 46), true},     {QColor(140, 140, 140), false}, {QColor(110, 110, 110), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Theme::isDarkPalette(paletteWithWindow(c.window)), c.dark) << c.window.name().toStdString();
}

TEST_F(ThemeTest, SwitchesLiveWhenTheApplicationPaletteChanges)
{
    QGuiApplication::setPalette(paletteWithWindow(QColor(236, 236, 236)));
    Theme theme;
    ASSERT_FALSE(theme.isDark());
    const QColor lightPrimary = theme.primary();
    QSignalSpy changes(&theme, &Theme::schemeChanged);

    QGuiApplication::setPalette(paletteWithWindow(QColor(40, 40, 40)));
    EXPECT_TRUE(theme.isDark());
    // One signal for the switch to dark; switching back brings the count to two.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_NE(theme.primary(), lightPrimary);
    EXPECT_EQ(theme.windowBackground(), QColor(40, 40, 40));
    // Fills are the primary colour at the given opacity, white on dark.
    EXPECT_EQ(theme.fill(0.07), QColor::fromRgbF(1, 1, 1, 0.07));

    QGuiApplication::setPalette(paletteWithWindow(QColor(236, 236, 236)));
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(theme.primary(), lightPrimary);
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(ThemeTest, FontSizesAreLogicalPixelsAndDigitsComeInAMonospaceFamily)
{
    Theme theme;
    // The font engine draws whole device pixels: at scale 1 a fractional size
    // comes out rounded, never as the larger size that points would give.
    for (const qreal size : {10.5, 11.0, 13.5, 22.0})
        EXPECT_EQ(QFontInfo(theme.font(size)).pixelSize(), qRound(size)) << size;
    EXPECT_TRUE(QFontInfo(theme.monospaceFont(13.5)).fixedPitch()) << theme.monospaceFamily().toStdString();
    EXPECT_EQ(theme.monospaceFont(13.5, QFont::Medium).weight(), QFont::Medium);
}

TEST_F(ThemeTest, LinesAreAWholeNumberOfDevicePixelsAndAtLeastOne)
{
    // Each expected value is the logical thickness of a whole number of device pixels, at least
    // one: 0.5 at ratio 3 is 1.5 pixels, rounded to 2, so 2/3; 0.75 at 1.25 is 0.9375 pixels,
    // raised to 1, so 0.8; ratio 0 behaves as ratio 1.
    const struct {
        qreal thickness;
        qreal ratio;
        qreal logical;
    } cases[] = {
        {0.5, 1.0, 1.0},   {0.5, 2.0, 0.5},     {0.5, 3.0, 2.0 / 3.0}, {0.6, 2.0, 0.5},
        {0.8, 2.0, 1.0},   {0.75, 1.25, 0.8},   {1.0, 1.5, 4.0 / 3.0}, {0.5, 0.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Theme::lineThickness(c.thickness, c.ratio), c.logical)
            << c.thickness << " at " << c.ratio;
}

} // namespace
