#include "shell/DisplayLoss.h"

#include "common/ProcessEnd.h"

#include <QGuiApplication>

#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xlib.h>

namespace corvandle::shell {

namespace {

// Xlib calls it with the display's lock held and must not be returned to.
int endAfterTheDisplayIsLost(Display*)
{
    static const char kMessage[] = "corvandle: the X11 display went away; the program ends.\n";
    (void)::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    processEnd::endAfterWork(1);
}

} // namespace

void keepWorkWhenTheDisplayIsLost()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    ::XSetIOErrorHandler(endAfterTheDisplayIsLost);
}

} // namespace corvandle::shell
