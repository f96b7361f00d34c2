#pragma once

// HotKeys that grab nothing: they keep what is registered, and press() runs the
// handler of a registered identifier from the event loop, as a real press does.

#include "integration/HotKeys.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <vector>

namespace corvandle::test {

class FakeHotKeys : public integration::HotKeys {
public:
    void registerHotKeys(const std::vector<integration::HotKey>& keys, Handler handler) override
    {
        ++m_registrations;
        m_keys = keys;
        m_handler = handler;
    }
    void unregisterHotKeys() override
    {
        m_keys.clear();
        m_handler = nullptr;
    }

    // A press of a registered combination; false when none is registered under it.
    bool press(integration::HotKeyIdentifier identifier)
    {
        const bool registered = std::any_of(m_keys.begin(), m_keys.end(),
                                            [&](const integration::HotKey& key) { return key.identifier == identifier; });
        if (!registered || !m_handler)
            return false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handler = m_handler, identifier] { handler(identifier); },
            Qt::QueuedConnection);
        return true;
    }
    // The handler as the platform would call it, for any identifier.
    Handler handler() const { return m_handler; }

    // Inspection
    const std::vector<integration::HotKey>& keys() const { return m_keys; }
    int registrations() const { return m_registrations; }

private:
    std::vector<integration::HotKey> m_keys;
    Handler m_handler = nullptr;
    int m_registrations = 0;
};

} // namespace corvandle::test
