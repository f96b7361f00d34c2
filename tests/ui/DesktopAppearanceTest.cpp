// Dark or light as the desktop chooses: the portal's colour scheme read from
// a stand-in portal on the test session bus, at start and live, applied to the
// application palette that every window's Theme follows.

#include "support/FakeColorSchemeSource.h"
#include "support/FakeSettingsPortal.h"
#include "support/WaitUntil.h"
#include "ui/Theme.h"
#include "ui/ViewEngine.h"
#include "ui/appearance/DesktopAppearance.h"
#include "ui/appearance/XdgPortalColorScheme.h"

#include <QDBusVariant>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corvandle::ui {
namespace {

using test::FakeColorSchemeSource;
using test::FakeSettingsPortal;
using test::waitUntil;

TEST(XdgPortalColorScheme, ReadsTheSettingsValueWrappedOrNot)
{
    const auto wrapped = [](const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); };
    const struct {
        QVariant value;
        ColorScheme scheme;
    } cases[] = {
        {1u, ColorScheme::Dark},
        {2u, ColorScheme::Light},
        {0u, ColorScheme::NoPreference},
        {7u, ColorScheme::NoPreference},
        {1, ColorScheme::Dark},
        {-1, ColorScheme::NoPreference},
        {wrapped(2u), ColorScheme::Light},
        {wrapped(wrapped(1u)), ColorScheme::Dark},
        {QStringLiteral("1"), ColorScheme::NoPreference},
        {QStringLiteral("prefer-dark"), ColorScheme::NoPreference},
        {QVariant(), ColorScheme::NoPreference},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgPortalColorScheme::fromPortalValue(c.value), c.scheme) << c.value.toString().toStdString();
}

// A window's view in an engine of its own, as the popover's and the welcome
// window's are: it shows what its Theme says.
class View {
public:
    View()
    {
        prepareEngine(m_engine);
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Corvandle.Views\nItem { property bool dark: Theme.isDark }", {});
        m_root.reset(component.create());
        EXPECT_NE(m_root, nullptr) << component.errorString().toStdString();
    }
    bool dark() const { return m_root && m_root->property("dark").toBool(); }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_root;
};

class DesktopAppearanceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(Theme::isDarkPalette(m_platform)) << "the test platform's palette is light"; }
    void TearDown() override { QGuiApplication::setPalette(m_platform); }

    static bool paletteIsDark() { return Theme::isDarkPalette(QGuiApplication::palette()); }

    const QPalette m_platform = QGuiApplication::palette();
};

TEST_F(DesktopAppearanceTest, DarkAtStartThenEveryLiveChangeReachesEveryWindow)
{
    FakeSettingsPortal portal(1);
    ASSERT_TRUE(portal.start());
    View popover;
    View welcome;
    ASSERT_FALSE(popover.dark());

    DesktopAppearance appearance(std::make_unique<XdgPortalColorScheme>());
    EXPECT_TRUE(waitUntil([&] { return popover.dark() && welcome.dark(); })) << "the start's dark never came";
    EXPECT_TRUE(appearance.overridesPalette());
    EXPECT_GE(portal.reads(), 1);

    portal.changeColorScheme(2);
    EXPECT_TRUE(waitUntil([&] { return !popover.dark() && !welcome.dark(); }));
    // Light is what the platform's palette shows already: it is that one again.
    EXPECT_FALSE(appearance.overridesPalette());
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), m_platform.color(QPalette::Window));

    portal.changeColorScheme(1);
    EXPECT_TRUE(waitUntil([&] { return popover.dark() && welcome.dark(); }));
    portal.changeColorScheme(0);
    EXPECT_TRUE(waitUntil([&] { return !popover.dark() && !welcome.dark(); })) << "no preference: the palette";
    EXPECT_FALSE(appearance.overridesPalette());
}

TEST_F(DesktopAppearanceTest, WithoutAPortalThePaletteDecidesUntilOneStarts)
{
    // A desktop whose palette is dark, with no portal on its bus.
    QPalette desktop(QColor(40, 40, 46));
    QGuiApplication::setPalette(desktop);
    auto source = std::make_unique<XdgPortalColorScheme>();
    XdgPortalColorScheme& portalScheme = *source;
    DesktopAppearance appearance(std::move(source));
    ASSERT_TRUE(waitUntil([&] { return portalScheme.settled(); }));
    EXPECT_EQ(portalScheme.colorScheme(), ColorScheme::NoPreference);
    EXPECT_FALSE(appearance.overridesPalette());
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), QColor(40, 40, 46));

    // The portal starts later (activated at login, say): its light is read.
    FakeSettingsPortal portal(2);
    ASSERT_TRUE(portal.start());
    EXPECT_TRUE(waitUntil([&] { return portalScheme.colorScheme() == ColorScheme::Light; }));
    EXPECT_FALSE(paletteIsDark());
}

TEST_F(DesktopAppearanceTest, OnlyThePortalsOwnAppearanceSettingChangesTheScheme)
{
    FakeSettingsPortal portal(2);
    ASSERT_TRUE(portal.start());
    XdgPortalColorScheme scheme;
    ASSERT_TRUE(waitUntil([&] { return scheme.settled(); }));
    ASSERT_EQ(scheme.colorScheme(), ColorScheme::Light);
    std::vector<ColorScheme> seen;
    QObject::connect(&scheme, &ColorSchemeSource::colorSchemeChanged, [&] { seen.push_back(scheme.colorScheme()); });

    // Any client can send the portal's signal; only its owner is heard. Other
    // settings of the portal's say nothing about this one.
    FakeSettingsPortal::forgeDarkColorScheme();
    portal.announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                    QStringLiteral("prefer-dark"));
    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1u);
    // Then a change that counts: the signals before it have been delivered by then.
    portal.changeColorScheme(0);
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<ColorScheme>{ColorScheme::NoPreference});
}

// Where the desktop's palette already shows the scheme it stays, with its own
// colours; where it shows the other one, a palette of the scheme replaces it
// until the scheme states no preference (or the program ends).
TEST_F(DesktopAppearanceTest, ReplacesThePaletteOnlyWhereItShowsTheOtherScheme)
{
    auto source = std::make_unique<FakeColorSchemeSource>(ColorScheme::Light);
    FakeColorSchemeSource& desktop = *source;
    {
        DesktopAppearance appearance(std::move(source));
        EXPECT_FALSE(appearance.overridesPalette());

        desktop.set(ColorScheme::Dark);
        EXPECT_TRUE(appearance.overridesPalette());
        EXPECT_TRUE(paletteIsDark());
        EXPECT_EQ(QGuiApplication::palette().color(QPalette::WindowText), QColor(Qt::white));

        desktop.set(ColorScheme::NoPreference);
        EXPECT_FALSE(appearance.overridesPalette());
        EXPECT_EQ(QGuiApplication::palette(), m_platform);

        desktop.set(ColorScheme::Dark);
        ASSERT_TRUE(paletteIsDark());
    }
    EXPECT_EQ(QGuiApplication::palette(), m_platform) << "the desktop's palette is left in place";
}

} // namespace
} // namespace corvandle::ui
