// Shows the real onboarding window (signed out, over the coordinator on
// fakes) on the X server in DISPLAY and saves the screen area of the window
// with the window manager's frame to a PNG. Run it on an Xvfb display with a
// window manager:
//
//     welcome-window-shot OUTPUT.png
//
// Not part of the test run: it needs a window manager to draw the frame.

#include "MacWelcomeWindowController.h"
#include "QuickWelcomeWindow.h"

#include "common/Texts.h"
#include "support/CoordinatorOnFakes.h"
#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: welcome-window-shot OUTPUT.png\n", stderr);
        return 2;
    }
    corvandle::texts::install(corvandle::texts::Language::English);

    corvandle::test::CoordinatorOnFakes rig;
    corvandle::test::CoordinatorOnFakes::Setup setup;
    setup.signedIn = false;
    corvandle::app::CorvandleMacCoordinator& coordinator = rig.make(setup);

    auto& controller = corvandle::ui::MacWelcomeWindowController::shared();
    controller.show(coordinator);

    // The window manager frames the window after it is mapped.
    QWindow* window = nullptr;
    corvandle::test::waitUntil([&] {
        for (QWindow* candidate : QGuiApplication::topLevelWindows())
            if (candidate->isExposed() && candidate->frameMargins().top() > 0)
                window = candidate;
        return window != nullptr;
    });
    if (!window) {
        std::fputs("welcome-window-shot: no framed window (is a window manager running?)\n", stderr);
        return 1;
    }
    corvandle::test::waitUntil([] { return false; }, std::chrono::milliseconds(500)); // let it paint
    const QRect frame = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fputs("welcome-window-shot: could not grab or save\n", stderr);
        return 1;
    }
    std::printf("%s: %dx%d framed, content %dx%d\n", argv[1], frame.width(), frame.height(), window->width(),
                window->height());
    controller.finishOnboarding(false);
    return 0;
}
