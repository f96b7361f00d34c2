/*
 * Talks to the X server over Qt's own xcb connection to set window-manager properties and a
 * window's shape. Each public function gets that connection first and returns early without one.
 * It looks atoms up by name in a blocking round trip, writes to the window's native id, and
 * flushes so the requests leave at once rather than at Qt's next flush. showOnAllDesktops also
 * sends client messages to the root window, which reach a manager that has already mapped the
 * window.
 */
#include "shell/X11WindowHints.h"

#include "integration/QtXcbConnection.h"

#include <QByteArray>
#include <QRegion>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace corvandle::shell {

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr uint32_t kNetWmStateAdd = 1;
// Source indication of a request from an ordinary application.
constexpr uint32_t kSourceApplication = 1;

// Interns with only_if_exists 0, so the server creates the atom if no client has yet. A failed
// reply gives XCB_ATOM_NONE, which every caller takes as a reason to change nothing. xcb allocates
// the reply with malloc, hence std::free.
xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The root comes from the window's geometry reply; a failed reply gives XCB_WINDOW_NONE.
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    return geometry ? geometry->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// Sent to the root with both substructure masks, the ones a window manager selects on the root, so
// the manager receives the request.
void sendToWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                         uint32_t data0, uint32_t data1, uint32_t data2)
{
    // Value-initialised, so the unused fifth data word and the padding go out as zeros.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = data0;
    event.data.data32[1] = data1;
    event.data.data32[2] = data2;
    event.data.data32[3] = kSourceApplication;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void showOnAllDesktops(QWindow& window)
{
    xcb_connection_t* connection = integration::qtXcbConnection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    // Any missing atom leaves the window untouched, so neither property is set alone.
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return;

    // REPLACE because the desktop property holds a single number.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    // Added to what Qt put there (stays-on-top), never replacing it.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    // The property writes above cover a window not yet mapped; these messages cover one that
    // already is.
    if (const xcb_window_t root = rootOf(connection, id); root != XCB_WINDOW_NONE) {
        sendToWindowManager(connection, root, id, desktop, kAllDesktops, 0, 0);
        // Data words: the add action, the sticky atom as the one property to change, and 0 for no
        // second property.
        sendToWindowManager(connection, root, id, state, kNetWmStateAdd, sticky, 0);
    }
    xcb_flush(connection);
}

void declareDropdownMenu(QWindow& window)
{
    xcb_connection_t* connection = integration::qtXcbConnection();
    if (!connection)
        return;
    const xcb_atom_t type = atom(connection, "_NET_WM_WINDOW_TYPE");
    const std::array<xcb_atom_t, 2> types{atom(connection, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"),
                                          atom(connection, "_NET_WM_WINDOW_TYPE_UTILITY")};
    // The order in `types` is the order of preference, so DROPDOWN_MENU must stay first.
    if (type == XCB_ATOM_NONE || types[0] == XCB_ATOM_NONE || types[1] == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), type,
                        XCB_ATOM_ATOM, 32, types.size(), types.data());
    xcb_flush(connection);
}

bool shapeInDevicePixels(QWindow& window, const QRegion& devicePixels)
{
    xcb_connection_t* connection = integration::qtXcbConnection();
    if (!connection)
        return false;
    // Asks the server once whether the SHAPE extension exists; xcb keeps the answer for later
    // calls.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
    if (!shape || !shape->present)
        return false;
    std::vector<xcb_rectangle_t> rectangles;
    // A QRegion iterates as its non-overlapping rectangles. An empty region sends none, which
    // leaves the window with an empty bounding shape.
    for (const QRect& rect : devicePixels)
        rectangles.push_back({static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                              static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height())});
    // SO_SET replaces any earlier bounding shape, at offset 0, 0. UNSORTED claims no order, so the
    // server takes QRegion's rectangles as they come.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(window.winId()), 0, 0, static_cast<uint32_t>(rectangles.size()),
                         rectangles.data());
    xcb_flush(connection);
    return true;
}

} // namespace corvandle::shell
