#include "ui/WindowResources.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <chrono>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace corvandle::ui {

namespace {

using namespace std::chrono_literals;

// Long enough for a released window's render thread to end (its last frees
// come then), short enough to be done before the user looks again.
constexpr auto kReturnDelay = 1s;

} // namespace

void drawWithSoftwareRenderer()
{
    // The views are small and mostly still: drawn in software a frame takes a
    // few milliseconds, and the program never loads OpenGL. The view tests and
    // screenshots are drawn by this renderer too.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void returnFreedMemorySoon()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kReturnDelay);
        QObject::connect(timer, &QTimer::timeout, [] {
#ifdef __GLIBC__
            // glibc keeps freed memory in its arenas (one per thread that
            // allocated, render threads included) until asked.
            malloc_trim(0);
#endif
        });
    }
    timer->start();
}

void releaseResourcesWhileHidden(QQuickWindow& window)
{
    window.setPersistentGraphics(false);
    window.setPersistentSceneGraph(false);
    QObject::connect(&window, &QWindow::visibleChanged, &window, [&window](bool visible) {
        if (visible)
            return;
        // Returns once the render thread has let go of them.
        window.releaseResources();
        returnFreedMemorySoon();
    });
    QObject::connect(&window, &QObject::destroyed, [] { returnFreedMemorySoon(); });
}

} // namespace corvandle::ui
