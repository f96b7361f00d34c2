/*
 * Registers global hot keys as passive key grabs on the X root window and turns matching presses
 * into queued handler calls. The constructor takes Qt's xcb connection, finds which modifier bits
 * Super and Num Lock sit on, asks XKB for detectable auto-repeat and installs the object as a
 * native event filter. registerHotKeys turns each key position into an X key code, grabs it under
 * four lock variants and records which grabs succeeded, and unregisterHotKeys releases exactly
 * those. nativeEventFilter matches root-window key events against the grabs, tracks held keys in
 * m_keysDown to drop repeats, and posts the handler to the event loop.
 */
#include "integration/X11HotKeys.h"

#include "integration/QtXcbConnection.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a struct member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace corvandle::integration {

namespace {

constexpr int kEvdevToXKeycode = 8; // X key codes are Linux input codes plus 8
constexpr xcb_keysym_t kSuperL = 0xffeb;
constexpr xcb_keysym_t kSuperR = 0xffec;
constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr std::uint16_t kKeyboardModifiers = 0xff; // Shift .. Mod5; the rest are buttons

// The modifier bit (Mod1..Mod5 and the others) that one of `keysyms` is mapped to, or 0.
std::uint16_t modifierMaskFor(xcb_connection_t* connection, xcb_key_symbols_t* symbols,
                              std::initializer_list<xcb_keysym_t> keysyms)
{
    // Every key code that produces any of the keysyms, so a keymap that puts the key on several
    // codes still matches.
    std::set<xcb_keycode_t> keycodes;
    for (const xcb_keysym_t keysym : keysyms) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        // The array ends at XCB_NO_SYMBOL; a null array (keysym not on this keyboard) skips the
        // loop, and an empty set gives a mask of 0.
        for (xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code)
            keycodes.insert(*code);
        std::free(codes);
    }
    // A failed request (null reply) gives 0, which readModifierMasks replaces with a default bit.
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (!reply)
        return 0;
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    std::uint16_t mask = 0;
    // The map has eight rows (Shift, Lock, Control, Mod1..Mod5) of keycodes_per_modifier codes
    // each; the first row holding one of the codes wins, e.g. Super_L in row 6 gives 1 << 6 =
    // 0x40, and the nonzero mask ends the outer loop.
    for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (keycodes.count(map[modifier * perModifier + i])) {
                mask = std::uint16_t(1u << modifier);
                break;
            }
        }
    }
    std::free(reply);
    return mask;
}

} // namespace

X11HotKeys::X11HotKeys()
    : m_connection(qtXcbConnection())
{
    // Without a connection the object is inert: isAvailable() is false, no filter is installed and
    // registration returns early.
    if (!m_connection)
        return;
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // No screen means no root window to grab on, so the object is marked unavailable the same way.
    if (!screens.rem) {
        m_connection = nullptr;
        return;
    }
    m_root = screens.data->root;
    readModifierMasks();

    // The server then sends no release between the repeats of a held key, so
    // "pressed while already down" tells a repeat from a new press.
    xcb_xkb_use_extension_reply_t* xkb = xcb_xkb_use_extension_reply(
        m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    // Without the flag, repeats arrive as release and press pairs, the release clears m_keysDown
    // and each repeat would fire the handler again.
    if (xkb && xkb->supported) {
        // The reply carries nothing needed and is freed at once; waiting for it puts the flag in
        // effect before any grab is made.
        std::free(xcb_xkb_per_client_flags_reply(
            m_connection,
            xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
    }
    std::free(xkb);

    // From here every xcb event Qt reads passes through nativeEventFilter first.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys()
{
    if (!m_connection)
        return;
    unregisterHotKeys();
    // At static destruction the application may already be gone; then there is no filter list left
    // to remove from.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11HotKeys::readModifierMasks()
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
    if (symbols) {
        m_superMask = modifierMaskFor(m_connection, symbols, {kSuperL, kSuperR});
        m_numLockMask = modifierMaskFor(m_connection, symbols, {kNumLock});
        xcb_key_symbols_free(symbols);
    }
    // The usual places, for keymaps that leave the keys unmapped.
    if (!m_superMask)
        m_superMask = XCB_MOD_MASK_4;
    if (!m_numLockMask)
        m_numLockMask = XCB_MOD_MASK_2;
}

void X11HotKeys::registerHotKeys(const std::vector<HotKey>& keys, Handler handler)
{
    unregisterHotKeys();
    if (!m_connection)
        return;
    m_handler = handler;

    // Grabs match the modifier state exactly, so each combination is grabbed with no lock, Caps
    // Lock, Num Lock and both; e.g. Super+Shift with Num Lock on Mod2 gives 0x41 | 0x10 = 0x51 for
    // the third variant.
    const std::uint16_t lockVariants[] = {0, XCB_MOD_MASK_LOCK, m_numLockMask,
                                          std::uint16_t(XCB_MOD_MASK_LOCK | m_numLockMask)};
    for (const HotKey& key : keys) {
        Grab grab;
        grab.identifier = key.identifier;
        // Linux input code 30, for example, becomes X key code 38.
        grab.keycode = std::uint8_t(key.keyPosition + kEvdevToXKeycode);
        // Only the command and shift bits map to X modifiers; other bits of key.modifiers are
        // ignored here.
        if (key.modifiers & kHotKeyCommand)
            grab.modifiers |= m_superMask;
        if (key.modifiers & kHotKeyShift)
            grab.modifiers |= XCB_MOD_MASK_SHIFT;

        xcb_void_cookie_t cookies[4];
        // All four requests go out before any is checked, so the server's answers are waited for
        // together rather than one round trip each.
        for (int i = 0; i < 4; ++i) {
            // Not owner-events: every press arrives at the root window, also while
            // one of our own windows has the focus.
            cookies[i] = xcb_grab_key_checked(m_connection, 0, m_root, grab.modifiers | lockVariants[i],
                                              grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        }
        // Only successful variants are recorded, so unregisterHotKeys never ungrabs a combination
        // another client owns.
        for (int i = 0; i < 4; ++i) {
            // BadAccess: another client holds this combination.
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookies[i]))
                std::free(error);
            else
                grab.heldVariants.push_back(lockVariants[i]);
        }
        m_grabs.push_back(std::move(grab));
    }
}

void X11HotKeys::unregisterHotKeys()
{
    m_handler = nullptr;
    m_keysDown.clear();
    if (!m_connection || m_grabs.empty())
        return;
    for (const Grab& grab : m_grabs) {
        for (const std::uint16_t variant : grab.heldVariants)
            xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | variant);
    }
    m_grabs.clear();
    // Ungrab requests are unchecked, so without a flush they could sit in the output buffer.
    xcb_flush(m_connection);
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // With no grabs every event goes on to Qt untouched.
    if (eventType != "xcb_generic_event_t" || m_grabs.empty())
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; masking it treats them like server events.
    const std::uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release share one layout.
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Events for any other window are ordinary input and stay with Qt.
    if (key->event != m_root)
        return false;

    // Keeps Shift..Mod5 minus both locks, so the comparison works with either lock on; e.g. state
    // 0x51 with Num Lock on Mod2 becomes 0x41.
    const std::uint16_t held = key->state & kKeyboardModifiers & ~(XCB_MOD_MASK_LOCK | m_numLockMask);
    for (const Grab& grab : m_grabs) {
        if (grab.keycode != key->detail)
            continue;
        // A release ends the hold whatever modifiers are down now, so letting go of Super first
        // still clears the key.
        if (type == XCB_KEY_RELEASE) {
            m_keysDown.erase(key->detail);
            return true;
        }
        if (held != grab.modifiers)
            continue;
        // Insert fails when the key is already down: that press is a repeat and is swallowed.
        if (!m_keysDown.insert(key->detail).second)
            return true; // a repeat of a held key
        // The copy keeps the queued call valid even if unregisterHotKeys clears m_handler before
        // it runs.
        if (Handler handler = m_handler) {
            const HotKeyIdentifier identifier = grab.identifier;
            // Queued, the handler runs later from the event loop, so it may re-register hot keys
            // without changing m_grabs while this loop walks it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handler, identifier] { handler(identifier); }, Qt::QueuedConnection);
        }
        return true;
    }
    return false;
}

} // namespace corvandle::integration
