#pragma once

// Hot keys as passive key grabs on the X root window, on Qt's own xcb
// connection (its event loop then delivers the presses; a filter takes them).
//
// - Each combination is grabbed four times, with and without Caps Lock and Num
//   Lock, so neither lock switches the keys off.
// - A combination another client holds fails with BadAccess; that grab is
//   skipped silently and the others still work.
// - Held keys repeat; with detectable auto-repeat the server sends no release
//   between repeats, and only the first press of a key that is up fires.
// - On any Qt platform other than xcb (offscreen, Wayland) this does nothing.
//   Under Wayland the program runs through XWayland to have hot keys at all,
//   and even then X grabs see keys only while an X11 window has the focus.

#include "integration/HotKeys.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <set>

struct xcb_connection_t;

namespace corvandle::integration {

class X11HotKeys : public HotKeys, private QAbstractNativeEventFilter {
public:
    X11HotKeys();
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    // Whether grabs can work here at all (Qt runs on xcb).
    bool isAvailable() const { return m_connection != nullptr; }

    void registerHotKeys(const std::vector<HotKey>& keys, Handler handler) override;
    void unregisterHotKeys() override;

private:
    struct Grab {
        HotKeyIdentifier identifier;
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0; // X modifier mask without the locks
        std::vector<std::uint16_t> heldVariants; // the lock variants actually grabbed
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void readModifierMasks();

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint16_t m_superMask = 0;
    std::uint16_t m_numLockMask = 0;
    std::vector<Grab> m_grabs;
    Handler m_handler = nullptr;
    std::set<std::uint8_t> m_keysDown;
};

} // namespace corvandle::integration
