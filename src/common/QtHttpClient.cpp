#include "common/QtHttpClient.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

namespace corvandle {

QtHttpClient::QtHttpClient() : m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

QtHttpClient::~QtHttpClient() = default;

QString QtHttpClient::transportErrorText(QNetworkReply::NetworkError error)
{
    // Qt's own errorString() embeds the full URL (query included): never used.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Could not connect to the server.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case QNetworkReply::TimeoutError:
    // The transfer timeout aborts the reply, which Qt reports as a cancellation;
    // nothing else here cancels a request.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The request timed out.");
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("A secure connection to the server could not be made.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The network connection was lost.");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("The Internet connection appears to be offline.");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Too many HTTP redirects.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("The proxy server could not be reached.");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("The URL is not supported.");
    default:
        return QStringLiteral("The network request failed.");
    }
}

QCoro::Task<HttpResult> QtHttpClient::send(HttpRequest request)
{
    QNetworkRequest qrequest(request.url);
    qrequest.setTransferTimeout(static_cast<int>(request.timeout.count()));
    for (const auto& [name, value] : request.headers)
        qrequest.setRawHeader(name, value);

    QFile* upload = nullptr;
    if (!request.bodyFilePath.isEmpty()) {
        upload = new QFile(request.bodyFilePath);
        if (!upload->open(QIODevice::ReadOnly)) {
            delete upload;
            co_return unexpected(HttpError{HttpError::Kind::Transport, QStringLiteral("The file to send could not be read.")});
        }
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        upload ? m_manager->sendCustomRequest(qrequest, request.method, upload)
               : m_manager->sendCustomRequest(qrequest, request.method, request.body),
        [](QNetworkReply* r) { r->deleteLater(); });
    if (upload)
        upload->setParent(reply.get()); // read until the reply is done with it

    co_await qCoro(reply.get()).waitForFinished();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below the content range are the connection's own (refused, lost,
    // timed out, proxy); a reply cut off by one of them after its status line
    // has an incomplete body, which must never pass for the whole answer.
    const bool transportFailed = error != QNetworkReply::NoError
        && (error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure);
    if (status.isValid() && !transportFailed) {
        // Qt flags 4xx/5xx as errors; for us they are ordinary responses.
        HttpResponse response;
        response.status = status.toInt();
        for (const auto& pair : reply->rawHeaderPairs())
            response.headers.append(pair);
        response.body = reply->readAll();
        co_return response;
    }
    if (error == QNetworkReply::NoError)
        co_return unexpected(HttpError{HttpError::Kind::NotHttp, QStringLiteral("The server did not answer over HTTP.")});
    co_return unexpected(HttpError{HttpError::Kind::Transport, transportErrorText(error)});
}

} // namespace corvandle
