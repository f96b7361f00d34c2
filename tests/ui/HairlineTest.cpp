// The views' hairlines drawn by the program's own renderer on the test
// environment's X server: OpenGL there (llvmpipe), where a line thinner than a
// device pixel vanishes at some positions between pixels; without an X server
// the software renderer of the offscreen platform draws them.

#include "ui/ViewEngine.h"

#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A hairline in black across a white strip, its top at `offset` pixels past a
// whole pixel.
const char* kStrip = R"(
import QtQuick
import Corvandle.Views

Rectangle {
    property real offset
    width: 40
    height: 12
    color: "white"

    Hairline {
        objectName: "line"
        y: 4 + parent.offset
        width: parent.width
        color: "black"
    }
}
)";

struct Rows {
    int touched = 0; // rows with any ink in the strip's middle column
    int solid = 0;   // rows drawn at full strength
};

Rows inkRows(const QImage& image)
{
    Rows rows;
    const int x = image.width() / 2;
    for (int y = 0; y < image.height(); ++y) {
        const int grey = qGray(image.pixel(x, y));
        rows.touched += grey < 250 ? 1 : 0;
        rows.solid += grey < 5 ? 1 : 0;
    }
    return rows;
}

TEST(HairlineTest, CoversExactlyOneRowOfPixelsAtEveryPositionBetweenPixels)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("HairlineStrip.qml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kStrip) > 0);
    file.close();
    QQmlEngine engine;
    corvandle::ui::prepareEngine(engine);
    QQuickView view(&engine, nullptr);
    view.setSource(QUrl::fromLocalFile(file.fileName()));
    QObject* root = view.rootObject();
    ASSERT_TRUE(root) << qPrintable(view.errors().value(0).toString());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // One device pixel at this screen's scale.
    ASSERT_EQ(view.effectiveDevicePixelRatio(), 1.0);
    std::printf("renderer: %s\n",
                view.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "GPU API");

    for (const qreal offset : {0.0, 0.25, 0.5, 0.75}) {
        root->setProperty("offset", offset);
        const Rows rows = inkRows(view.grabWindow());
        EXPECT_EQ(rows.touched, 1) << "offset " << offset;
        EXPECT_EQ(rows.solid, 1) << "offset " << offset;
    }
}

} // namespace
