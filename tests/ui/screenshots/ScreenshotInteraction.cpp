/*
 * Drives a shown Quick window with synthetic input. Mouse events aim at an item's centre and go
 * straight to the window, and keys go as press and release pairs. Most helpers then process
 * pending events so the scene reacts before the caller continues. item() ends the process on a
 * missing name instead of returning null.
 */
#include "ScreenshotInteraction.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTimer>

namespace corvandle::test::shots {

namespace {

QPointF centreOf(QQuickItem& target) {
    // Maps the item's local centre into window scene coordinates; for example, a 100×40 item
    // yields the scene point of its local (50, 20).
    return target.mapToScene(QPointF(target.width() / 2, target.height() / 2));
}

void sendMouse(QQuickWindow& window, QEvent::Type type, const QPointF& scenePosition, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    // Local and scene positions coincide because the event is sent to the window itself. The
    // global position comes from the window's placement on screen.
    QMouseEvent event(type, scenePosition, scenePosition, window.mapToGlobal(scenePosition), button, buttons,
                      Qt::NoModifier, QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(&window, &event);
}

} // namespace

QQuickItem& item(QQuickWindow& window, const char* objectName) {
    auto* found = window.contentItem()->findChild<QQuickItem*>(QLatin1String(objectName));
    if (!found)
        qFatal("screenshot fixture: no item named %s", objectName);
    return *found;
}

void click(QQuickWindow& window, QQuickItem& target) {
    const QPointF at = centreOf(target);
    // A move comes first so items that track hovering see the pointer arrive before the press.
    sendMouse(window, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
}

void hover(QQuickWindow& window, QQuickItem& target, int ms) {
    sendMouse(window, QEvent::MouseMove, centreOf(target), Qt::NoButton, Qt::NoButton);
    pause(ms);
}

void pressKey(QQuickWindow& window, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(&window, &release);
    QCoreApplication::processEvents();
}

void focusByTab(QQuickItem& target) {
    target.forceActiveFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace corvandle::test::shots
