/*
 * Keeps two values read from the application palette, whether it is dark and the window colour,
 * and derives every scheme colour from them. The theme filters the application's events, so a
 * palette change rereads both, and it emits schemeChanged only when one differs, which
 * re-evaluates every bound property in QML. Fonts turn design sizes into points through the
 * primary screen's logical DPI, and lineThickness snaps hairlines to whole device pixels.
 */
#include "ui/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace corvandle::ui {

namespace {

// An equal-channel grey at an opacity, both from 0 to 1.
QColor grey(qreal white, qreal opacity = 1.0)
{
    return QColor::fromRgbF(white, white, white, opacity);
}

// Logical pixels to points on the primary screen, so that a size given in the
// designs' points comes out at that many logical pixels.
qreal pointsPerPixel()
{
    // Without a screen, or at a DPI of zero or less, 96 dpi is used, giving 72 / 96 = 0.75 points
    // per pixel.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return 72.0 / (dpi > 0 ? dpi : 96.0);
}

} // namespace

Theme::Theme(QObject* parent)
    : QObject(parent)
{
    readPalette();
    // The application object receives ApplicationPaletteChange, so the filter sits there. Without
    // an application yet, the scheme stays as first read.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool Theme::isDarkPalette(const QPalette& palette)
{
    // A window colour with lightness below one half counts as dark; a grey of 0.2 has lightness
    // 0.2 and is dark.
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

void Theme::readPalette()
{
    const QPalette palette = QGuiApplication::palette();
    const bool dark = isDarkPalette(palette);
    const QColor background = palette.color(QPalette::Active, QPalette::Window);
    // Repeated palette events with the same outcome emit nothing, so bindings refresh only on a
    // real change.
    if (dark == m_isDark && background == m_windowBackground)
        return;
    m_isDark = dark;
    m_windowBackground = background;
    emit schemeChanged();
}

bool Theme::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        readPalette();
    // The filter only watches and never consumes an event.
    return QObject::eventFilter(watched, event);
}

// Labels are black in the light scheme and white in the dark one, graded by opacity alone, so they
// take on the tint of what lies behind them.
QColor Theme::primary() const
{
    return m_isDark ? grey(1.0, 0.85) : grey(0.0, 0.85);
}

QColor Theme::secondary() const
{
    return m_isDark ? grey(1.0, 0.55) : grey(0.0, 0.5);
}

QColor Theme::tertiary() const
{
    return m_isDark ? grey(1.0, 0.25) : grey(0.0, 0.26);
}

QColor Theme::quaternary() const
{
    return m_isDark ? grey(1.0, 0.1) : grey(0.0, 0.1);
}

QColor Theme::windowBackground() const
{
    return m_windowBackground;
}

QColor Theme::contrastFill() const
{
    return m_isDark ? grey(0.94) : grey(0.11);
}

QColor Theme::contrastText() const
{
    return m_isDark ? grey(0.08) : grey(1.0);
}

QColor Theme::orange() const
{
    return m_isDark ? QColor::fromRgbF(1.0, 0.62, 0.04) : QColor::fromRgbF(1.0, 0.58, 0.0);
}

QColor Theme::green() const
{
    return m_isDark ? QColor::fromRgbF(0.19, 0.82, 0.35) : QColor::fromRgbF(0.2, 0.78, 0.35);
}

QColor Theme::accent() const
{
    return m_isDark ? QColor::fromRgbF(0.04, 0.52, 1.0) : QColor::fromRgbF(0.0, 0.48, 1.0);
}

QColor Theme::popupBackground() const
{
    // A little lighter than the window in both schemes, so that a menu over a
    // card (itself a faint lightening in the dark scheme) still stands apart.
    const QColor window = m_windowBackground;
    // Each channel moves this fraction of the way to white. A dark window channel of 0.12 becomes
    // 0.12 + 0.88 × 0.08 ≈ 0.19, and a light one of 0.93 becomes 0.93 + 0.07 × 0.6 ≈ 0.97. The
    // result is opaque.
    const qreal towardWhite = m_isDark ? 0.08 : 0.6;
    const auto mix = [towardWhite](qreal channel) { return channel + (1.0 - channel) * towardWhite; };
    return QColor::fromRgbF(mix(window.redF()), mix(window.greenF()), mix(window.blueF()));
}

QColor Theme::popupBorder() const
{
    return m_isDark ? grey(1.0, 0.2) : grey(0.0, 0.15);
}

QColor Theme::popupShadow() const
{
    return m_isDark ? grey(0.0, 0.5) : grey(0.0, 0.18);
}

QColor Theme::focusRing() const
{
    // accent is opaque, so the ring's alpha is 0.75 in the dark scheme and 0.55 in the light one.
    return alpha(accent(), m_isDark ? 0.75 : 0.55);
}

// Static and free of the scheme, so QML reads these as constants.
QColor Theme::accentBlue()
{
    return QColor::fromRgbF(0.0, 0.44, 0.89);
}

QColor Theme::recordCrimson()
{
    return QColor::fromRgbF(0.89, 0.24, 0.24);
}

QString Theme::monospaceFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QColor Theme::fill(qreal opacity) const
{
    return m_isDark ? grey(1.0, opacity) : grey(0.0, opacity);
}

QColor Theme::alpha(const QColor& color, qreal opacity)
{
    QColor result = color;
    // Multiplies rather than replaces: a colour already at alpha 0.5 at opacity 0.5 comes out at
    // 0.25.
    result.setAlphaF(color.alphaF() * opacity);
    return result;
}

QFont Theme::font(qreal size, int weight) const
{
    QFont result = QGuiApplication::font();
    // At 96 dpi, 13.5 becomes 13.5 × 0.75 = 10.125 pt, which Qt draws as 13.5 logical pixels.
    result.setPointSizeF(size * pointsPerPixel());
    result.setWeight(static_cast<QFont::Weight>(weight));
    return result;
}

QFont Theme::monospaceFont(qreal size, int weight) const
{
    QFont result = font(size, weight);
    result.setFamily(monospaceFamily());
    return result;
}

qreal Theme::lineThickness(qreal thickness, qreal devicePixelRatio)
{
    // A ratio of zero or less counts as 1. A 0.5 line at ratio 1 gives round(0.5) = 1 device
    // pixel, so 1.0. At ratio 2 it gives 1 device pixel, so 0.5. At ratio 1.5 it gives round(0.75)
    // = 1, so about 0.667.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return std::max(1.0, std::round(thickness * ratio)) / ratio;
}

} // namespace corvandle::ui
