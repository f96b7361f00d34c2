#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests that talk to a remote service
// (identity provider, Corvandle API, token endpoints). Routes are scripted per
// method and path, or by any predicate over the request (for example the
// "X-Amz-Target" header of the identity provider); the most recently added
// matching route answers. A route can answer in order from a list of replies
// (the last one repeats), hold a reply until the test releases it, delay it,
// drop the connection, or cut the body off. Every request is recorded.
//
// Lives on the test's main thread; the waits below run the event loop.

#include "common/HttpClient.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace corvandle::test {

struct RecordedRequest {
    QByteArray method;
    QByteArray target; // as sent: path and query, percent-encoded
    HttpHeaders headers;
    QByteArray body;

    QByteArray path() const; // the target without its query, still encoded
    QByteArray query() const;
    std::optional<QByteArray> header(QByteArrayView name) const { return findHeader(headers, name); }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

struct ScriptedReply {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    bool hold = false;
    std::chrono::milliseconds delay{0};
    bool dropConnection = false;
    enum class Cut { None, ThenClose, ThenSilence } cut = Cut::None;

    static ScriptedReply json(int status, const QJsonObject& body);
    static ScriptedReply json(int status, const QJsonArray& body);
    static ScriptedReply raw(int status, QByteArray body, QByteArray contentType = "application/json");
    static ScriptedReply dropped();
    // Announces a longer body than it sends, then closes the connection, or
    // leaves it open and says nothing more.
    ScriptedReply& cutOffBody(Cut after = Cut::ThenClose);
    ScriptedReply& withHeader(QByteArray name, QByteArray value);
    ScriptedReply& held();
    ScriptedReply& delayed(std::chrono::milliseconds by);
};

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Matcher = std::function<bool(const RecordedRequest&)>;
    using Responder = std::function<ScriptedReply(const RecordedRequest&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    QUrl baseUrl() const; // http://127.0.0.1:<port>
    QUrl url(const QString& path) const;

    static Matcher route(QByteArray method, QByteArray path);
    static Matcher headerIs(QByteArray name, QByteArray value);

    // Answers every matching request with the reply.
    void on(Matcher matcher, ScriptedReply reply);
    void on(QByteArray method, QByteArray path, ScriptedReply reply) { on(route(method, path), reply); }
    // Answers matching requests with the replies in order; the last one repeats.
    void onSequence(Matcher matcher, QList<ScriptedReply> replies);
    // Computes the reply from the request.
    void onRequest(Matcher matcher, Responder responder);

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requestsMatching(const Matcher& matcher) const;
    void clearRequests() { m_requests.clear(); }

    int heldCount() const { return static_cast<int>(m_held.size()); }
    // Sends every held reply, oldest first.
    void releaseHeld();

    // Run the event loop until the condition holds; false when the deadline passed.
    bool waitForRequests(int count, std::chrono::milliseconds deadline = std::chrono::seconds(30));
    bool waitForHeld(int count, std::chrono::milliseconds deadline = std::chrono::seconds(30));

signals:
    void requestReceived();

private:
    struct Route {
        Matcher matcher;
        Responder responder;
    };
    struct Held {
        QPointer<QTcpSocket> socket;
        ScriptedReply reply;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const RecordedRequest& request);
    void write(QTcpSocket* socket, const ScriptedReply& reply);

    QTcpServer m_server;
    QList<Route> m_routes;
    QList<RecordedRequest> m_requests;
    std::deque<Held> m_held;
    std::map<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace corvandle::test
