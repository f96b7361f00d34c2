/*
 * Reports which application owns the active X window by reading _NET_ACTIVE_WINDOW from the first
 * screen's root window over Qt's own xcb connection. The constructor interns the atom and finds
 * the root window once; when that fails, it clears the connection, and from then on every query
 * answers None. Each query then checks whether the window is one of this program's own and
 * otherwise maps its WM_CLASS to an identifier.
 */
#include "integration/X11FrontApplication.h"

#include "integration/ApplicationEvidence.h"
#include "integration/QtXcbConnection.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace corvandle::integration {

namespace {

// One property's bytes, or empty when the window or the property is gone.
QByteArray windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The length is given in 32-bit units, so at most 4096 bytes are read; the reply is allocated
    // by xcb and must be released with free.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    QByteArray value;
    if (reply) {
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return value;
}

bool isOwnWindow(xcb_window_t window)
{
    // The comparison is with the window ID the window manager reports as active.
    for (QWindow* ours : QGuiApplication::allWindows()) {
        // handle(): only windows that exist on the server (winId() would create one).
        if (ours->handle() && ours->winId() == window)
            return true;
    }
    return false;
}

} // namespace

X11FrontApplication::X11FrontApplication()
    : m_connection(qtXcbConnection())
{
    if (!m_connection)
        return;
    // Only the first screen's root window is used.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    static const char kActiveWindow[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::strlen(kActiveWindow), kActiveWindow), nullptr);
    // When there is no screen or the atom cannot be interned, the connection is cleared so every
    // later query returns None.
    if (!screens.rem || !atom) {
        std::free(atom);
        m_connection = nullptr;
        return;
    }
    m_root = screens.data->root;
    m_activeWindowAtom = atom->atom;
    std::free(atom);
}

FrontApplicationInfo X11FrontApplication::frontApplication()
{
    if (!m_connection)
        return {};
    const QByteArray active = windowProperty(m_connection, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW);
    // A missing property, or one that is not exactly one window ID, means nothing can be told.
    if (active.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t window = 0;
    std::memcpy(&window, active.constData(), sizeof window);
    // Window managers set the property to None when no window has focus.
    if (window == XCB_WINDOW_NONE)
        return {};
    if (isOwnWindow(window))
        return {FrontApplicationInfo::Kind::Own, {}};

    // WM_CLASS: the instance name, NUL, the class name, NUL.
    const QList<QByteArray> names =
        windowProperty(m_connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    // For example, "firefox\0Firefox\0" splits into "firefox", "Firefox" and a trailing empty
    // piece, and the empty piece is ignored.
    const QString instanceName = names.size() > 0 ? QString::fromLocal8Bit(names[0]) : QString();
    const QString className = names.size() > 1 ? QString::fromLocal8Bit(names[1]) : QString();
    return {FrontApplicationInfo::Kind::Other, applicationForWindowClass(instanceName, className)};
}

} // namespace corvandle::integration
