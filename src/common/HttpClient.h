#pragma once

// The one way the services talk HTTP. Implementations: QtHttpClient (Qt's
// network access manager); tests point it at a loopback server.
//
// Contract: send() is called and resumes on the thread that owns the client
// (the main thread). A complete reply that carries an HTTP status is a response,
// whatever the status; a failure to get any HTTP answer, or a reply whose body is
// cut off by a transport failure, is an HttpError. Error texts
// are fixed and never contain the request's URL, headers or body, so they can
// be shown to the user and kept in published state.

#include "common/Expected.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace corvandle {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Header names compare without regard to case; the first match wins.
std::optional<QByteArray> findHeader(const HttpHeaders& headers, QByteArrayView name);

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // When set, the body is this file's contents, streamed from the disk as it is sent
    // (`body` is then ignored). A file that cannot be opened fails the request.
    QString bodyFilePath;
    // Longest silence allowed while the transfer runs.
    std::chrono::milliseconds timeout{60'000};
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(QByteArrayView name) const { return findHeader(headers, name); }
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

struct HttpError {
    enum class Kind {
        // No connection, refused, timed out, TLS, cancelled... (text says which).
        Transport,
        // Something answered, but not with an HTTP status line.
        NotHttp,
    };
    Kind kind = Kind::Transport;
    // Fixed, user-readable description; never the URL or the payload.
    QString message;
};

using HttpResult = Expected<HttpResponse, HttpError>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpResult> send(HttpRequest request) = 0;
};

} // namespace corvandle
