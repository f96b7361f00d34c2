/*
 * Checks that X11FrontApplication names the application in front from the root window's
 * _NET_ACTIVE_WINDOW property. No window gives None, and a foreign window gives Other, with an
 * identifier from its WM_CLASS only when the class is one it knows. A window of this process gives
 * Own. WindowOwner is a second X connection that creates windows and sets that property itself in
 * place of a window manager, syncing after each request so the reader sees the change.
 */
#include "integration/X11FrontApplication.h"

#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace corvandle::integration {
namespace {

// Another X client that owns windows and, standing in for the window manager,
// says which one is active.
class WindowOwner {
public:
    // Connects to the display named in DISPLAY and takes the first screen's root and visual.
    WindowOwner() : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_rootVisual = screen->root_visual;
        static const char kName[] = "_NET_ACTIVE_WINDOW";
        // only_if_exists is 0, so the atom is created if the server lacks it; xcb allocates the
        // reply with malloc, hence free.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::strlen(kName), kName), nullptr);
        m_activeWindowAtom = atom->atom;
        std::free(atom);
    }
    ~WindowOwner()
    {
        // Clears the active window before disconnecting, since these windows vanish with the
        // connection and should not stay active.
        setActive(XCB_WINDOW_NONE);
        xcb_disconnect(m_connection);
    }
    WindowOwner(const WindowOwner&) = delete;
    WindowOwner& operator=(const WindowOwner&) = delete;

    // A window whose WM_CLASS is `instanceName` and `className`.
    xcb_window_t createWindow(const QByteArray& instanceName, const QByteArray& className)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_rootVisual, 0, nullptr);
        // WM_CLASS is the instance then the class name, each NUL-terminated, in one 8-bit string;
        // size() counts both NULs.
        const QByteArray wmClass = instanceName + '\0' + className + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            wmClass.size(), wmClass.constData());
        xcb_map_window(m_connection, window);
        // The window is created and mapped before the caller makes it active.
        sync();
        return window;
    }

    void setActive(xcb_window_t window)
    {
        // One 32-bit item on the root, replacing any earlier value; XCB_WINDOW_NONE clears it.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 32, 1,
                            &window);
        sync();
    }

private:
    // Waits until the server has done everything asked so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_visualid_t m_rootVisual = 0;
    xcb_atom_t m_activeWindowAtom = 0;
};

using Kind = FrontApplicationInfo::Kind;

TEST(X11FrontApplication, TheActiveWindowsClassNamesTheApplicationInFront)
{
    X11FrontApplication front;
    if (!front.isAvailable())
        GTEST_SKIP() << "needs an X server (run through scripts/with-test-env.sh)";
    WindowOwner owner;

    owner.setActive(XCB_WINDOW_NONE);
    EXPECT_EQ(front.frontApplication().kind, Kind::None);

    owner.setActive(owner.createWindow("Navigator", "firefox"));
    FrontApplicationInfo info = front.frontApplication();
    EXPECT_EQ(info.kind, Kind::Other);
    EXPECT_EQ(info.identifier, QStringLiteral("org.mozilla.firefox"));

    // A class with no known identifier is still foreign, with an empty identifier.
    owner.setActive(owner.createWindow("xterm", "XTerm"));
    info = front.frontApplication();
    EXPECT_EQ(info.kind, Kind::Other);
    EXPECT_TRUE(info.identifier.isEmpty());

    // A window that is gone by the time it is read.
    owner.setActive(0x7ffffff0);
    // An unreadable window is still reported as foreign, not as None.
    info = front.frontApplication();
    EXPECT_EQ(info.kind, Kind::Other);
    EXPECT_TRUE(info.identifier.isEmpty());

    QWindow ours;
    ours.resize(50, 50);
    ours.show();
    // The native window must exist before its id can be made active.
    ASSERT_TRUE(ours.handle());
    owner.setActive(xcb_window_t(ours.winId()));
    EXPECT_EQ(front.frontApplication().kind, Kind::Own);
}

} // namespace
} // namespace corvandle::integration
