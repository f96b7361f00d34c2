#pragma once

#include <QUrl>

namespace corvandle::account {

// Shows a sign-in page in the user's browser. Main thread.
class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;

    // False when no browser could be asked to show the page. The page's redirect
    // comes back later, through the callback scheme, not through this call.
    virtual bool openUrl(const QUrl& url) = 0;
};

} // namespace corvandle::account
