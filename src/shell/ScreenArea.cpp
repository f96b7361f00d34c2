/*
 * Turns Qt's screens into ScreenArea values: the screen under a point, else the primary screen, or
 * the primary screen itself; each is empty only when Qt has no such screen.
 */
#include "shell/ScreenArea.h"

#include <QGuiApplication>
#include <QScreen>

namespace corvandle::shell {

namespace {

std::optional<ScreenArea> areaOf(const QScreen* screen)
{
    if (!screen)
        return std::nullopt;
    return ScreenArea{screen->geometry(), screen->availableGeometry()};
}

} // namespace

std::optional<ScreenArea> ScreenArea::at(const QPoint& point)
{
    if (const QScreen* screen = QGuiApplication::screenAt(point))
        return areaOf(screen);
    // A point off every screen still gets the primary screen's area.
    return primary();
}

std::optional<ScreenArea> ScreenArea::primary()
{
    return areaOf(QGuiApplication::primaryScreen());
}

} // namespace corvandle::shell
