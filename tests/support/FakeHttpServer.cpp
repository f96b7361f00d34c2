/*
 * Implements the scripted HTTP server. Each accepted connection gets its own byte buffer, and
 * onReadyRead cuts complete requests out of it, records each one, and lets answer() take the reply
 * from the newest matching route. The reply is written at once, after a timer, or parked in m_held
 * until releaseHeld(). write() turns it into a status line, headers with a Content-Length, and the
 * body. The ScriptedReply builders return references so settings can be chained.
 */
#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace corvandle::test {

QByteArray RecordedRequest::path() const
{
    // The target is split at its first '?', so "/a?b=1" gives path "/a" and query "b=1"; without a
    // '?' the query is empty.
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray RecordedRequest::query() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

ScriptedReply ScriptedReply::json(int status, const QJsonObject& body)
{
    return raw(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

ScriptedReply ScriptedReply::json(int status, const QJsonArray& body)
{
    return raw(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

ScriptedReply ScriptedReply::raw(int status, QByteArray body, QByteArray contentType)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    // An empty content type adds no header, as the default 404 in answer() uses.
    if (!contentType.isEmpty())
        reply.headers.append({"Content-Type", contentType});
    return reply;
}

ScriptedReply ScriptedReply::dropped()
{
    ScriptedReply reply;
    reply.dropConnection = true;
    return reply;
}

ScriptedReply& ScriptedReply::withHeader(QByteArray name, QByteArray value)
{
    headers.append({std::move(name), std::move(value)});
    return *this;
}

ScriptedReply& ScriptedReply::cutOffBody(Cut after)
{
    cut = after;
    return *this;
}

ScriptedReply& ScriptedReply::held()
{
    hold = true;
    return *this;
}

ScriptedReply& ScriptedReply::delayed(std::chrono::milliseconds by)
{
    delay = by;
    return *this;
}

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    // Port 0 lets the system pick a free port, which baseUrl() reads back; a failed listen aborts
    // the test process.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("FakeHttpServer: cannot listen on 127.0.0.1");
}

FakeHttpServer::~FakeHttpServer() = default;

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

QUrl FakeHttpServer::url(const QString& path) const
{
    QUrl u = baseUrl();
    u.setPath(path);
    return u;
}

FakeHttpServer::Matcher FakeHttpServer::route(QByteArray method, QByteArray path)
{
    return [method, path](const RecordedRequest& r) { return r.method == method && r.path() == path; };
}

FakeHttpServer::Matcher FakeHttpServer::headerIs(QByteArray name, QByteArray value)
{
    return [name, value](const RecordedRequest& r) { return r.header(name) == value; };
}

void FakeHttpServer::on(Matcher matcher, ScriptedReply reply)
{
    // The reply is captured by value, so every matching request gets the same reply.
    onRequest(std::move(matcher), [reply](const RecordedRequest&) { return reply; });
}

void FakeHttpServer::onSequence(Matcher matcher, QList<ScriptedReply> replies)
{
    auto queue = std::make_shared<QList<ScriptedReply>>(std::move(replies));
    onRequest(std::move(matcher), [queue](const RecordedRequest&) {
        // Replies are taken off the front while more than one remains, and the last one stays and
        // repeats, e.g. [A, B, C] answers A, B, C, C and so on. An empty list answers 404.
        if (queue->size() > 1)
            return queue->takeFirst();
        return queue->isEmpty() ? ScriptedReply::raw(404, {}) : queue->first();
    });
}

void FakeHttpServer::onRequest(Matcher matcher, Responder responder)
{
    // Routes are only appended, and answer() searches them from the back, so a later route shadows
    // an earlier one for requests both match.
    m_routes.append({std::move(matcher), std::move(responder)});
}

QList<RecordedRequest> FakeHttpServer::requestsMatching(const Matcher& matcher) const
{
    QList<RecordedRequest> result;
    for (const auto& r : m_requests) {
        if (matcher(r))
            result.append(r);
    }
    return result;
}

void FakeHttpServer::releaseHeld()
{
    while (!m_held.empty()) {
        Held held = std::move(m_held.front());
        m_held.pop_front();
        // A socket deleted meanwhile has a null QPointer, and its reply is dropped.
        if (held.socket)
            write(held.socket, held.reply);
    }
}

bool FakeHttpServer::waitForRequests(int count, std::chrono::milliseconds deadline)
{
    return waitUntil([&] { return m_requests.size() >= count; }, deadline);
}

bool FakeHttpServer::waitForHeld(int count, std::chrono::milliseconds deadline)
{
    return waitUntil([&] { return heldCount() >= count; }, deadline);
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Parented to the server so open sockets go with it; on disconnect its buffer is forgotten
        // and the socket is deleted later.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.erase(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket* socket)
{
    m_buffers[socket] += socket->readAll();
    for (;;) {
        // Looked up for every request: a dropped connection forgets its buffer
        // while the answer is written.
        const auto found = m_buffers.find(socket);
        if (found == m_buffers.end())
            return;
        QByteArray& buffer = found->second;
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Header lines are split on '\n' and trimmed, which also strips the '\r'; the first line
        // gives method and target.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or starting with one, are ignored.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // The whole body must have arrived: with headers ending at 40 and Content-Length 10, 54
        // bytes are needed; otherwise the loop waits for the next readyRead.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // Removing the consumed bytes lets the loop go on to a further request already in the
        // buffer.
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);
        answer(socket, request);
        emit requestReceived();
    }
}

void FakeHttpServer::answer(QTcpSocket* socket, const RecordedRequest& request)
{
    // Unmatched requests get an empty 404 without Content-Type.
    ScriptedReply reply = ScriptedReply::raw(404, {}, {});
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        if (it->matcher(request)) {
            reply = it->responder(request);
            break;
        }
    }
    if (reply.hold) {
        // A held reply ignores its delay; only releaseHeld() writes it.
        m_held.push_back({QPointer<QTcpSocket>(socket), reply});
        return;
    }
    if (reply.delay.count() > 0) {
        QPointer<QTcpSocket> guarded(socket);
        // The timer is bound to the server, and the QPointer skips a socket that is gone before it
        // fires.
        QTimer::singleShot(reply.delay, this, [this, guarded, reply] {
            if (guarded)
                write(guarded, reply);
        });
        return;
    }
    write(socket, reply);
}

void FakeHttpServer::write(QTcpSocket* socket, const ScriptedReply& reply)
{
    if (reply.dropConnection) {
        // abort() drops the connection without sending anything.
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // A cut announces 1000 bytes more than it sends, e.g. a 5-byte body goes out as
    // Content-Length: 1005, so the client keeps waiting for the rest.
    const qsizetype announced = reply.body.size() + (reply.cut == ScriptedReply::Cut::None ? 0 : 1000);
    out += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += reply.body;
    socket->write(out);
    socket->flush();
    // ThenClose then closes the connection; ThenSilence leaves it open with nothing more to send.
    if (reply.cut == ScriptedReply::Cut::ThenClose)
        socket->disconnectFromHost();
}

} // namespace corvandle::test
