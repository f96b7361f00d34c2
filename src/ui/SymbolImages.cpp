/*
 * Loads symbol SVGs from the :/symbols/ resource folder, swaps the colour tokens in their text for
 * real colours and renders them with QSvgRenderer into transparent images. imageId packs a name
 * and colours into the id string QML requests. requestImage splits that id back apart and calls
 * render, so the two must agree on the layout name/ARGB[/ARGB].
 */
#include "ui/SymbolImages.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace corvandle::ui {

namespace {

const QString kFolder = QStringLiteral(":/symbols/");
constexpr int kDefaultSide = 24;

// A fully transparent colour becomes "none", so its layer is not painted. Any other colour becomes
// #rrggbb without its alpha; render restores only the first colour's alpha, as painter opacity.
QString svgColor(const QColor& color)
{
    return color.alpha() == 0 ? QStringLiteral("none") : color.name(QColor::HexRgb);
}

// Only the eight hex digits imageId writes are accepted. Any other length or a non-hex digit gives
// an invalid QColor, which requestImage rejects.
QColor parseColor(const QString& hex)
{
    if (hex.size() != 8)
        return {};
    bool ok = false;
    const uint argb = hex.toUInt(&ok, 16);
    return ok ? QColor::fromRgba(argb) : QColor();
}

} // namespace

QStringList SymbolImages::names()
{
    QStringList result;
    // Sorted by file name; chopped(4) drops ".svg".
    for (const QString& file : QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        result.append(file.chopped(4));
    return result;
}

QImage SymbolImages::render(const QString& name, const QSize& size, const QColor& color,
                            const QColor& secondaryColor)
{
    QFile file(kFolder + name + QStringLiteral(".svg"));
    // A name containing "/" is refused, so every name is a file directly in the symbols folder and
    // cannot split a provider id.
    if (name.contains(QLatin1Char('/')) || !file.open(QIODevice::ReadOnly) || size.isEmpty())
        return {};
    QString svg = QString::fromUtf8(file.readAll());
    // A plain text replacement, so each occurrence of either token anywhere in the file is
    // replaced.
    svg.replace(QStringLiteral("currentColor"), svgColor(color));
    svg.replace(QStringLiteral("secondaryColor"), svgColor(secondaryColor));
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid())
        return {};

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // An SVG attribute carries no opacity of its own here: the first colour's
    // opacity applies to the whole symbol.
    if (color.alpha() != 0)
        painter.setOpacity(color.alphaF());
    // The SVG is scaled to fill the whole requested size, whatever its own aspect.
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return image;
}

QString SymbolImages::imageId(const QString& name, const QColor& color, const QColor& secondaryColor)
{
    // rgba() is 32-bit ARGB and number() drops leading zeros, so padding restores them: 0x0affffff
    // prints as "affffff" and is written as "0affffff".
    QString id = name + QLatin1Char('/') + QString::number(color.rgba(), 16).rightJustified(8, QLatin1Char('0'));
    // A transparent second colour is left out; requestImage reads a two-part id as a transparent
    // second layer again.
    if (secondaryColor.alpha() != 0)
        id += QLatin1Char('/') + QString::number(secondaryColor.rgba(), 16).rightJustified(8, QLatin1Char('0'));
    return id;
}

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    // Since a name cannot contain "/", an id of two or three parts is the only form render could
    // accept.
    if (parts.size() < 2 || parts.size() > 3)
        return {};
    const QColor color = parseColor(parts[1]);
    const QColor secondary = parts.size() == 3 ? parseColor(parts[2]) : QColor(Qt::transparent);
    if (!color.isValid() || !secondary.isValid())
        return {};
    // Each dimension falls back to 24 on its own when QML asks for no size in it (0 or less).
    const QSize target(requestedSize.width() > 0 ? requestedSize.width() : kDefaultSide,
                       requestedSize.height() > 0 ? requestedSize.height() : kDefaultSide);
    QImage image = SymbolImages::render(parts[0], target, color, secondary);
    // Reports the size actually produced; a null image reports 0 x 0.
    if (size)
        *size = image.size();
    return image;
}

} // namespace corvandle::ui
