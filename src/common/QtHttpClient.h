#pragma once

// HttpClient over QNetworkAccessManager. Lives on the main thread; every
// send() resumes there. Redirects are followed only within the same origin, so
// the account bearer header never travels to another host.

#include "common/HttpClient.h"

#include <QNetworkReply>

#include <memory>

class QNetworkAccessManager;

namespace corvandle {

class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;

    QCoro::Task<HttpResult> send(HttpRequest request) override;

    // The fixed text shown for a transport failure of the given kind.
    static QString transportErrorText(QNetworkReply::NetworkError error);

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace corvandle
