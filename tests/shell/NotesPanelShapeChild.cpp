// Shows the program's notes panel on the X server of $DISPLAY, at the scale
// QT_SCALE_FACTOR gives, and prints the window's shape as the X server holds
// it, in the screen's pixels:
//
//   notes_panel_shape_child
//
// prints "window W H" (the window's size in device pixels), then one
// "rect X Y W H" per rectangle of its bounding shape; exits 1 when the
// panel could not be shown or its shape read.

#include "common/Texts.h"
#include "integration/QtXcbConnection.h"
#include "shell/QuickNotesPanel.h"
#include "support/CoordinatorOnFakes.h"
#include "ui/ViewEngine.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    if (!corvandle::texts::install(corvandle::texts::Language::English))
        return 1;
    QQmlEngine engine;
    corvandle::ui::prepareEngine(engine);
    corvandle::test::CoordinatorOnFakes rig;
    rig.make();
    rig.startRecording(QStringLiteral("Weekly sync"));
    corvandle::shell::QuickNotesPanel panel(engine, rig.coordinator());
    panel.orderFront();
    if (!QTest::qWaitForWindowExposed(&panel))
        return 1;

    xcb_connection_t* connection = corvandle::integration::qtXcbConnection();
    if (!connection)
        return 1;
    const std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> shape(
        xcb_shape_get_rectangles_reply(
            connection,
            xcb_shape_get_rectangles(connection, static_cast<xcb_window_t>(panel.winId()), XCB_SHAPE_SK_BOUNDING),
            nullptr),
        &std::free);
    if (!shape)
        return 1;
    const QSize size = panel.size() * panel.devicePixelRatio();
    std::printf("window %d %d\n", size.width(), size.height());
    const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(shape.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape.get()); ++i)
        std::printf("rect %d %d %d %d\n", rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    // The panel and its view go before the coordinator they show.
    return 0;
}
