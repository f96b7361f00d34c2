#pragma once

#include "account/BrowserOpener.h"

namespace corvandle::account {

// The desktop's default browser (xdg-open or the portal, as Qt chooses). Needs a
// QGuiApplication.
class DesktopServicesBrowserOpener final : public BrowserOpener {
public:
    bool openUrl(const QUrl& url) override;
};

} // namespace corvandle::account
