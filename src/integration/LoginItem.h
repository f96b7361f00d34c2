#pragma once

// Whether the desktop session starts this program at login: the system
// service's one door to it. XdgAutostartLoginItem is the Linux implementation.

#include "common/Expected.h"

#include <QString>

namespace corvandle::integration {

enum class LoginItemStatus {
    NotRegistered, // no entry of ours, or ours switched off
    Enabled,       // the session starts this program at login
    RequiresApproval,
    NotFound, // the place holds another program's entry, or one that cannot be read
};

// Main thread; every call is synchronous and quick (local files).
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual LoginItemStatus status() const = 0;
    // The error is a diagnostic; callers read status() afterwards for the truth.
    virtual Expected<void, QString> registerItem() = 0;
    virtual Expected<void, QString> unregisterItem() = 0;
};

} // namespace corvandle::integration
