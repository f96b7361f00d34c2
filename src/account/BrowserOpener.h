#pragma once

#include "common/Lifetime.h"

#include <QUrl>

namespace corvandle::account {

// Shows a sign-in page in the user's browser. Main thread.
class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;

    // Asks for the page and returns at once. The result is set once it is known
    // (at once, or later from the event loop): false when no browser could be
    // asked to show the page, true when it was handed on. It may stay unset for
    // as long as the browser runs (a launcher that waits for the browser it
    // started). The page's redirect comes back through the callback scheme, not
    // through this call.
    virtual PendingResult<bool> openUrl(const QUrl& url) = 0;
};

} // namespace corvandle::account
