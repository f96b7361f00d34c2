#pragma once

// The views' symbol images: small monochrome SVGs of our own in symbols/, one
// per symbol name the views use ("pause.fill", "chevron.left", ...), plus the
// program's own "MenuBarIcon" (monochrome) and "BrandIcon" (in colour).
//
// A symbol is drawn in `currentColor`; symbols with a second layer (the mark
// inside "record.circle.fill", "pause.circle.fill", "checkmark.circle.fill")
// draw it in `secondaryColor`, which is transparent unless given, so that the
// mark shows as a cut-out. An SVG without either token keeps its own colours.
//
// QML shows them through the image provider "symbol" (see the Symbol type);
// C++ (the tray icon) calls render() directly.

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QStringList>

namespace corvandle::ui {

class SymbolImages {
public:
    // The name the image provider is registered under: "image://symbol/...".
    static constexpr auto kProviderName = "symbol";

    // Every symbol name there is an image for, sorted.
    static QStringList names();

    // The symbol at `size` (device pixels), tinted; a null image for an unknown name.
    static QImage render(const QString& name, const QSize& size, const QColor& color,
                         const QColor& secondaryColor = Qt::transparent);

    // The provider's image id: "<name>/<color>[/<secondaryColor>]", colours as
    // "#"-less ARGB hex ("ff0070e3"). QML builds it in Symbol.qml.
    static QString imageId(const QString& name, const QColor& color, const QColor& secondaryColor = Qt::transparent);
};

// Serves "image://symbol/<imageId>" to QML at the requested size.
class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace corvandle::ui
