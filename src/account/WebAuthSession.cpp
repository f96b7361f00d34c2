#include "account/WebAuthSession.h"

namespace corvandle::account {

WebAuthSession::WebAuthSession(BrowserOpener& browser, std::chrono::milliseconds timeLimit,
                               QObject* parent)
    : QObject(parent), m_browser(browser)
{
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    m_limit.setInterval(timeLimit);
    connect(&m_limit, &QTimer::timeout, this, [this] { finish(unexpected(WebAuthEnding::Cancelled)); });
}

WebAuthSession::~WebAuthSession()
{
    m_lifetime.end();
    // A waiter left suspended would never end, nor would the sign-in awaiting it.
    // No signal: nobody should hear from an object that is being destroyed.
    if (m_waiter)
        m_waiter->set(unexpected(WebAuthEnding::Cancelled));
}

QCoro::Task<WebAuthResult> WebAuthSession::run(QUrl url, QString callbackScheme)
{
    if (m_waiter)
        finish(unexpected(WebAuthEnding::Cancelled));

    const PendingResult<WebAuthResult> waiter;
    m_waiter = waiter;
    m_scheme = callbackScheme;
    m_limit.start();
    emit pendingChanged();

    // Not awaited: the launcher may answer long after the page's redirect (or
    // never), and the session waits meanwhile.
    endIfNotShown(m_browser.openUrl(url), waiter);

    // Resumed from the event loop, also after this object is gone.
    co_return co_await waiter;
}

QCoro::Task<> WebAuthSession::endIfNotShown(PendingResult<bool> shown, PendingResult<WebAuthResult> waiter)
{
    const Lifetime::Watch alive = m_lifetime.watch();
    const bool pageShown = co_await shown;
    if (alive.ended() || pageShown)
        co_return;
    if (m_waiter == waiter)
        finish(unexpected(WebAuthEnding::StartFailed));
}

bool WebAuthSession::deliverCallback(const QUrl& callbackUrl)
{
    if (!m_waiter || !callbackUrl.isValid())
        return false;
    if (callbackUrl.scheme().compare(m_scheme, Qt::CaseInsensitive) != 0)
        return false;
    finish(callbackUrl);
    return true;
}

void WebAuthSession::cancel()
{
    if (m_waiter)
        finish(unexpected(WebAuthEnding::Cancelled));
}

bool WebAuthSession::isPending() const
{
    return m_waiter.has_value();
}

void WebAuthSession::finish(WebAuthResult result)
{
    m_limit.stop();
    const PendingResult<WebAuthResult> waiter = *std::exchange(m_waiter, std::nullopt);
    m_scheme.clear();
    waiter.set(std::move(result));
    emit pendingChanged();
}

} // namespace corvandle::account
