#pragma once

// System-wide key combinations: the system service's door to the platform's
// key grabs. X11HotKeys is the Linux implementation.

#include <QtGlobal>

#include <vector>

namespace corvandle::integration {

// Names one registered combination: a four-character signature saying whose it
// is, and a number saying which.
struct HotKeyIdentifier {
    quint32 signature = 0;
    quint32 number = 0;
    friend bool operator==(const HotKeyIdentifier&, const HotKeyIdentifier&) = default;
};

constexpr quint32 fourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8)
        | quint32(quint8(code[3]));
}

enum HotKeyModifier : quint32 {
    kHotKeyCommand = 1u << 0, // the Super ("Windows") key
    kHotKeyShift = 1u << 1,
};

struct HotKey {
    HotKeyIdentifier identifier;
    // The key's position as a Linux input key code (KEY_R is 19, KEY_M is 50),
    // so the combination stays on the same key whatever the keyboard layout.
    int keyPosition = 0;
    quint32 modifiers = 0; // HotKeyModifier flags, all of them held and no others
};

// Main thread.
class HotKeys {
public:
    // Called on the main thread from the event loop, after the event that
    // caused it has been handled; once per press, however long the keys are held.
    using Handler = void (*)(HotKeyIdentifier);

    virtual ~HotKeys() = default;

    // Drops any earlier registration, then takes every combination for
    // `handler`. A combination another program holds stays with it, silently.
    virtual void registerHotKeys(const std::vector<HotKey>& keys, Handler handler) = 0;
    // Releases every combination; no handler runs afterwards for a press.
    virtual void unregisterHotKeys() = 0;
};

} // namespace corvandle::integration
