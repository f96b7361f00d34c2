#include "account/WebAuthSession.h"

#include "common/Lifetime.h"

namespace corvandle::account {

WebAuthSession::WebAuthSession(BrowserOpener& browser, std::chrono::milliseconds timeLimit,
                               QObject* parent)
    : QObject(parent), m_browser(browser)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(timeLimit);
    connect(&m_limit, &QTimer::timeout, this, [this] { finish(unexpected(WebAuthEnding::Cancelled)); });
}

WebAuthSession::~WebAuthSession()
{
    // A waiter left suspended would never end, nor would the sign-in awaiting it.
    // No signal: nobody should hear from an object that is being destroyed.
    if (m_waiter)
        end(std::move(m_waiter), unexpected(WebAuthEnding::Cancelled));
}

QCoro::Task<WebAuthResult> WebAuthSession::run(QUrl url, QString callbackScheme)
{
    if (m_waiter)
        finish(unexpected(WebAuthEnding::Cancelled));

    auto waiter = std::make_shared<Waiter>();
    m_waiter = waiter;
    m_scheme = callbackScheme;
    emit pendingChanged();

    if (!m_browser.openUrl(url)) {
        m_waiter.reset();
        m_scheme.clear();
        emit pendingChanged();
        co_return unexpected(WebAuthEnding::StartFailed);
    }
    // The browser may already have answered (a fake browser can), so only arm
    // the limit for a session that still waits.
    if (m_waiter == waiter)
        m_limit.start();

    // A named awaiter: GCC 12 destroys a temporary awaiter inside a co_await
    // expression twice, releasing the shared waiter once too often.
    Awaiter awaiter{std::move(waiter)};
    WebAuthResult result = co_await awaiter;
    co_return result;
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
    return m_waiter != nullptr;
}

void WebAuthSession::finish(WebAuthResult result)
{
    m_limit.stop();
    std::shared_ptr<Waiter> waiter = std::move(m_waiter);
    m_waiter.reset();
    m_scheme.clear();
    end(std::move(waiter), std::move(result));
    emit pendingChanged();
}

void WebAuthSession::end(std::shared_ptr<Waiter> waiter, WebAuthResult result)
{
    waiter->result = std::move(result);
    // Not tied to this object: a session destroyed meanwhile still ends its run.
    Lifetime::resumeLater([waiter = std::move(waiter)] {
        if (waiter->handle)
            std::exchange(waiter->handle, nullptr).resume();
    });
}

} // namespace corvandle::account
