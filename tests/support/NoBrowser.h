#pragma once

// The browser door of suites that show no sign-in page: each page asked for
// is recorded and reported as not shown, as on a desktop without a browser.

#include "account/BrowserOpener.h"

#include <QList>
#include <QUrl>

namespace corvandle::test {

class NoBrowser final : public account::BrowserOpener {
public:
    PendingResult<bool> openUrl(const QUrl& url) override
    {
        m_asked.append(url);
        const PendingResult<bool> shown;
        shown.set(false);
        return shown;
    }

    const QList<QUrl>& asked() const { return m_asked; }

private:
    QList<QUrl> m_asked;
};

} // namespace corvandle::test
