/*
 * Hands the URL to Qt's desktop services and returns whether Qt reported it opened.
 */
#include "account/DesktopServicesBrowserOpener.h"

#include <QDesktopServices>

namespace corvandle::account {

bool DesktopServicesBrowserOpener::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace corvandle::account
