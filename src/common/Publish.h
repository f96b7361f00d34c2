#pragma once

// The one setter of a published property (Q_PROPERTY with NOTIFY): stores the
// new value and emits the change signal, only when the value differs, so views
// bound to it redraw on real changes only.

#include <utility>

namespace corvandle {

template <class Owner, class T, class U>
void publish(Owner* owner, T& member, U&& value, void (Owner::*changed)())
{
    if (member == value)
        return;
    member = std::forward<U>(value);
    (owner->*changed)();
}

} // namespace corvandle
