#pragma once

// An HttpClient that counts the requests handed to it before passing them on.
// A check that nothing was sent reads the count right after the code under test
// ran: a request counts the moment it is made, not when a server has received it.

#include "common/HttpClient.h"

#include <QList>
#include <QUrl>

namespace corvandle::test {

class CountingHttpClient final : public HttpClient {
public:
    explicit CountingHttpClient(HttpClient& inner) : m_inner(inner) {}

    QCoro::Task<HttpResult> send(HttpRequest request) override
    {
        m_sent.append(request.url);
        return m_inner.send(std::move(request));
    }

    qsizetype sentCount() const { return m_sent.size(); }
    const QList<QUrl>& sentUrls() const { return m_sent; }

private:
    HttpClient& m_inner;
    QList<QUrl> m_sent;
};

} // namespace corvandle::test
