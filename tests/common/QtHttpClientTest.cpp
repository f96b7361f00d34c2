/*
 * Drives QtHttpClient against a local FakeHttpServer, or a RefusingPort for a refused connect, and
 * awaits each send through awaitTask until a reply or a failure arrives. Each test scripts the
 * server's reply per method and path and sends an HttpRequest. It then checks the HttpResult the
 * caller gets and the RecordedRequest the server saw. HTTP error statuses are expected back as
 * ordinary results, and transport failures as an HttpError of kind Transport with a fixed message.
 * A held reply stays pending until releaseHeld is called, so tests that hold one release it before
 * the server goes away.
 */
#include "common/QtHttpClient.h"
#include "support/AwaitTask.h"
#include "support/FakeHttpServer.h"
#include "support/RefusingPort.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvandle;
using namespace corvandle::test;
using namespace std::chrono_literals;

namespace {

// Runs the task from send to completion with awaitTask, so a test reads the result as a plain
// value; the request is taken by value, so the caller's copy stays usable for a second send.
HttpResult send(QtHttpClient& client, HttpRequest request)
{
    return awaitTask(client.send(std::move(request)));
}

TEST(QtHttpClientTest, SendsMethodHeadersAndBodyAsGiven)
{
    FakeHttpServer server;
    server.on("POST", "/account/me", ScriptedReply::json(200, QJsonObject{{"accountID", "a"}}));
    QtHttpClient client;

    HttpRequest request;
    request.method = "POST";
    request.url = server.url(QStringLiteral("/account/me"));
    request.headers = {{"X-Corvandle-Client", "macos"}, {"Content-Type", "application/json"}};
    request.body = "{}";
    const HttpResult result = send(client, request);

    ASSERT_TRUE(result.hasValue()) << result.error().message.toStdString();
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(result->body).object().value("accountID").toString(), "a");
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest& seen = server.requests().first();
    EXPECT_EQ(seen.method, "POST");
    // The request set these headers in mixed case and the lookup uses lower case, so the test
    // expects header() on the recorded request to match names without regard to case.
    EXPECT_EQ(seen.header("x-corvandle-client"), QByteArray("macos"));
    EXPECT_EQ(seen.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(seen.body, "{}");
}

// Qt flags 4xx and 5xx replies as errors; they must still reach the caller as
// responses, with their body and headers intact.
TEST(QtHttpClientTest, ErrorStatusesAreResponses)
{
    FakeHttpServer server;
    QtHttpClient client;
    // One server and client serve every status in turn; each pass registers /x again with on(),
    // and the status check below expects the newest rule for the same method and path to be the
    // one answered.
    for (int status : {400, 401, 404, 500, 503}) {
        server.on("GET", "/x",
                  ScriptedReply::raw(status, "{\"message\":\"m\"}").withHeader("x-amzn-ErrorType", "Boom:extra"));
        HttpRequest request;
        request.url = server.url(QStringLiteral("/x"));
        const HttpResult result = send(client, request);
        ASSERT_TRUE(result.hasValue()) << status;
        EXPECT_EQ(result->status, status);
        EXPECT_EQ(result->body, "{\"message\":\"m\"}");
        // An upper-case lookup of a header sent in mixed case must still find it, and the value
        // comes back whole, colon and all; a header never sent gives an empty optional rather than
        // an empty array.
        EXPECT_EQ(result->header("X-AMZN-ERRORTYPE"), QByteArray("Boom:extra"));
        EXPECT_FALSE(result->header("x-missing").has_value());
    }
}

// Transport failures carry a fixed text: Qt's own error strings repeat the URL,
// query and all, which must never reach the interface.
TEST(QtHttpClientTest, TransportFailuresHaveFixedTextsWithoutTheUrl)
{
    FakeHttpServer server;
    server.on("GET", "/drop", ScriptedReply::dropped());
    // A held reply never answers on its own, so with the 300 ms timeout set below the client has
    // to give up first.
    server.on("GET", "/slow", ScriptedReply::raw(200, "late").held());
    // The status line and part of the body arrive; the rest never does.
    server.on("GET", "/cut", ScriptedReply::raw(200, R"({"accountID":"a"})").cutOffBody());
    server.on("GET", "/stall",
              ScriptedReply::raw(200, R"({"accountID":"a"})").cutOffBody(ScriptedReply::Cut::ThenSilence));
    const RefusingPort refusing;
    QtHttpClient client;

    struct Case {
        QUrl url;
        std::chrono::milliseconds timeout;
        QString expected;
    };
    // Refused connect and dropped connection end on their own within 60 s; the held reply and the
    // body stalled with Cut::ThenSilence end only by the 300 ms timeout. A body cut off with the
    // default Cut mode counts as a lost connection even though a 200 status line already arrived.
    const Case cases[] = {
        {refusing.url(QStringLiteral("/refused")), 60s, QStringLiteral("Could not connect to the server.")},
        {server.url(QStringLiteral("/drop")), 60s, QStringLiteral("The network connection was lost.")},
        {server.url(QStringLiteral("/slow")), 300ms, QStringLiteral("The request timed out.")},
        {server.url(QStringLiteral("/cut")), 60s, QStringLiteral("The network connection was lost.")},
        {server.url(QStringLiteral("/stall")), 300ms, QStringLiteral("The request timed out.")},
    };
    for (const Case& c : cases) {
        QUrl url = c.url;
        // Every URL gets a query with a token, so the checks below can see that neither the query
        // nor the loopback host leaks into the message.
        url.setQuery(QStringLiteral("token=secret-token"));
        HttpRequest request;
        request.url = url;
        request.timeout = c.timeout;
        const HttpResult result = send(client, request);
        ASSERT_FALSE(result.hasValue()) << c.expected.toStdString();
        EXPECT_EQ(result.error().kind, HttpError::Kind::Transport);
        EXPECT_EQ(result.error().message, c.expected);
        EXPECT_FALSE(result.error().message.contains(QLatin1String("secret-token")));
        EXPECT_FALSE(result.error().message.contains(QLatin1String("127.0.0.1")));
    }
    // The /slow reply is still held after its request timed out; this releases it before the
    // server is destroyed.
    server.releaseHeld();
}

// The account header is a bearer token: a redirect to another origin must not
// carry it there.
TEST(QtHttpClientTest, RedirectToAnotherOriginIsNotFollowed)
{
    FakeHttpServer elsewhere;
    FakeHttpServer server;
    server.on("GET", "/team/list",
              ScriptedReply::raw(302, {}).withHeader("Location", elsewhere.url(QStringLiteral("/steal")).toEncoded()));
    QtHttpClient client;

    HttpRequest request;
    request.url = server.url(QStringLiteral("/team/list"));
    request.headers = {{"X-Corvandle-Account-Authorization", "Bearer tok"}};
    const HttpResult result = send(client, request);

    // Only the other server's record has to stay empty; the client may fail the request or hand
    // back the 302 itself, and in the second case it must keep the redirect's status.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    if (result) {
        EXPECT_EQ(result->status, 302);
    }
}

TEST(QtHttpClientTest, HeldRepliesAnswerWhenReleased)
{
    FakeHttpServer server;
    server.on("GET", "/held", ScriptedReply::raw(200, "done").held());
    QtHttpClient client;
    HttpRequest request;
    request.url = server.url(QStringLiteral("/held"));

    // The task is created directly instead of through the helper, so its state can be checked
    // before the event loop runs it to the end.
    auto task = client.send(request);
    // Waits until one request has reached the server and is being held, so the not-ready check
    // below is made while the reply is truly outstanding.
    ASSERT_TRUE(server.waitForHeld(1));
    EXPECT_FALSE(task.isReady());
    server.releaseHeld();
    const HttpResult result = awaitTask(std::move(task));
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result->body, "done");
}

} // namespace

// Checks that bodyFilePath wins over body and that the whole file reaches the server with a
// matching Content-Length, then that a missing file fails before anything is sent.
TEST(QtHttpClientTest, BodyIsStreamedFromAFile)
{
    FakeHttpServer server;
    server.on("PUT", "/upload", ScriptedReply::raw(200, {}));
    QTemporaryDir folder;
    // 3 * 1024 * 1024 + 17 = 3145745 bytes: more than 3 MiB and odd, so it is not a multiple of
    // any power-of-two chunk size.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // Bytes follow (i * 7919) % 251, which varies from byte to byte, so a lost or reordered chunk
    // changes the content; byte 1 is 7919 % 251 = 138, byte 2 is 15838 % 251 = 25.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) % 251);
    const QString path = folder.path() + "/audio.m4a";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    QtHttpClient client;

    HttpRequest request;
    request.method = "PUT";
    request.url = server.url(QStringLiteral("/upload"));
    request.headers = {{"Content-Type", "audio/mp4"}};
    // body is set as well: the server must receive the file's bytes, not this text.
    request.body = "ignored";
    request.bodyFilePath = path;
    const HttpResult result = send(client, request);

    ASSERT_TRUE(result.hasValue()) << result.error().message.toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("Content-Length"), QByteArray::number(bytes.size()));
    EXPECT_TRUE(server.requests().first().body == bytes);

    // A path to a file that does not exist must fail as a transport error, and the unchanged
    // request count of 1 shows nothing went to the server.
    request.bodyFilePath = folder.path() + "/gone.m4a";
    const HttpResult missing = send(client, request);
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.error().kind, HttpError::Kind::Transport);
    EXPECT_EQ(server.requests().size(), 1);
}
