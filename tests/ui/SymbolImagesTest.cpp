/*
 * Checks the symbol renderer from outside. Every name the views ask for must appear in
 * SymbolImages::names() and render a 48×48 image that is neither empty nor a filled square, and
 * except for BrandIcon every opaque pixel must be the requested colour. A second colour must fill
 * the inner mark of the circle.fill symbols, which is transparent otherwise, and a translucent
 * colour's alpha must carry through. SymbolImageProvider must turn an id built by imageId back
 * into exactly what render gives, and return a null image for ids it cannot read.
 */
#include "ui/SymbolImages.h"

#include <gtest/gtest.h>

#include <cstdlib>

using corvandle::ui::SymbolImageProvider;
using corvandle::ui::SymbolImages;

namespace {

// Every symbol name the views ask for, and the program's own two images.
const char* const kNamesTheViewsUse[] = {
    "apple.logo", "arrow.clockwise", "arrow.up.right", "bookmark", "calendar", "checkmark",
    "checkmark.circle.fill", "chevron.left", "chevron.up.chevron.down", "doc.on.doc", "ellipsis", "envelope",
    "folder", "icloud", "icloud.fill", "lock", "mic", "mic.fill", "pause.circle.fill", "pause.fill", "person.2",
    "person.2.fill", "pip.enter", "play.fill", "power", "record.circle.fill", "return", "speaker.wave.2",
    "speaker.wave.2.fill", "xmark", "MenuBarIcon", "BrandIcon",
};

// Any alpha above zero counts, so faint antialiased edges are painted too; a 48×48 image gives 0
// to 2304.
int paintedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

TEST(SymbolImages, EveryNameTheViewsUseRendersSomethingInTheGivenColour)
{
    const QStringList names = SymbolImages::names();
    const QColor crimson = QColor::fromRgbF(0.89, 0.24, 0.24);
    for (const char* name : kNamesTheViewsUse) {
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
        const QImage image = SymbolImages::render(QLatin1String(name), QSize(48, 48), crimson);
        ASSERT_EQ(image.size(), QSize(48, 48)) << name;
        // The lower bound 48 * 48 / 20 is 115 pixels in integer division, about 5% of the image;
        // the upper bound fails only when every pixel has some alpha.
        const int painted = paintedPixels(image);
        // Something drawn, and not a filled square.
        EXPECT_GT(painted, 48 * 48 / 20) << name;
        EXPECT_LT(painted, 48 * 48) << name;
        if (QLatin1String(name) == QLatin1String("BrandIcon"))
            continue; // in its own colours
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Opaque pixels are the colour, give or take premultiplied rounding.
                if (pixel.alpha() == 255) {
                    ASSERT_LE(std::abs(pixel.red() - crimson.red()) + std::abs(pixel.green() - crimson.green())
                                  + std::abs(pixel.blue() - crimson.blue()),
                              3)
                        << name << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(SymbolImages, SecondLayerIsACutOutUnlessColoured)
{
    for (const char* name : {"record.circle.fill", "pause.circle.fill", "checkmark.circle.fill"}) {
        const QImage plain = SymbolImages::render(QLatin1String(name), QSize(48, 48), Qt::black);
        const QImage twoTone = SymbolImages::render(QLatin1String(name), QSize(48, 48), Qt::red, Qt::white);
        // Whole pixels of the inner mark: transparent alone, white with a second colour.
        int cutOut = 0;
        // A pixel counts only when it is fully transparent alone and exactly white in the two-tone
        // render, so the mark's antialiased edge is left out; more than 20 such pixels mean a real
        // cut-out.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (qAlpha(plain.pixel(x, y)) == 0 && twoTone.pixelColor(x, y) == QColor(Qt::white))
                    ++cutOut;
        EXPECT_GT(cutOut, 20) << name;
    }
}

TEST(SymbolImages, TranslucentColourAppliesToTheWholeSymbol)
{
    const QImage image = SymbolImages::render(QStringLiteral("pause.fill"), QSize(24, 24), QColor(0, 0, 0, 128));
    // Pixel (8, 12) is expected to lie inside one of the pause bars at full coverage, so its alpha
    // should be the colour's 128, give or take 2.
    EXPECT_NEAR(qAlpha(image.pixel(8, 12)), 128, 2);
}

TEST(SymbolImageProvider, ServesImageIdsAndRefusesBadOnes)
{
    SymbolImageProvider provider;
    QSize size;
    const QImage image =
        provider.requestImage(SymbolImages::imageId(QStringLiteral("xmark"), Qt::blue), &size, QSize(20, 20));
    // The size out-parameter reports the requested 20×20.
    EXPECT_EQ(size, QSize(20, 20));
    EXPECT_EQ(image, SymbolImages::render(QStringLiteral("xmark"), QSize(20, 20), Qt::blue));

    // Each refused id breaks the name/colour form in one way: an unknown name, no colour, a colour
    // that is not hex, a second part that is not hex, a path step as the name, and one colour part
    // too many.
    for (const char* id : {"no.such.symbol/ff000000", "xmark", "xmark/red", "xmark/ff000000/zz", "../Theme/ff000000",
                           "xmark/ff000000/ff000000/ff000000"})
        EXPECT_TRUE(provider.requestImage(QLatin1String(id), &size, QSize(20, 20)).isNull()) << id;
}

} // namespace
