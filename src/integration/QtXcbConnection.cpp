/*
 * Gets Qt's X connection through the QX11Application native interface, or null when there is no
 * GUI application or it does not run on xcb.
 */
#include "integration/QtXcbConnection.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

namespace corvandle::integration {

xcb_connection_t* qtXcbConnection()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui)
        return nullptr;
    auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace corvandle::integration
