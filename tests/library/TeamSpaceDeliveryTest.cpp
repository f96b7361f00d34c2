// Team space delivery against a loopback server that plays the Corvandle API, the upload
// address it hands out and the identity provider, with the real account service
// handing out (and renewing) the tokens.

#include "account/IdentityProvider.h"
#include "common/QtHttpClient.h"
#include "library/TeamSpaceDelivery.h"
#include "support/AwaitTask.h"
#include "support/QtPrinters.h"
#include "SignedInAccount.h"
#include "TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <limits>

using namespace corvandle;
using namespace corvandle::library;
using namespace corvandle::test;

namespace {

// Drives TeamSpaceDelivery::publishToTeam end to end against a FakeHttpServer that answers the
// team API routes, the pre-signed upload route and the identity provider, while SignedInAccount
// supplies the account service and a fake clock the tests can move. A full delivery is four
// requests in order: prepare an upload, PUT the audio to the returned address, publish the
// recording, then ask for a summary. The fixture scripts all four to succeed, and single tests
// override one route to fail, hold or reply oddly. Tests then read back the recorded requests,
// usually without the identity-provider traffic, to check headers, bodies, targets and which later
// stages were never sent. The static helpers validateTeamResponse and uploadAddress are also
// tested directly.
const QString kAccountID = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
const QDateTime kCreated = QDateTime::fromMSecsSinceEpoch(1735689600500, Qt::UTC); // 2025-01-01 00:00:00.5


// Identity-provider calls are told apart from delivery traffic by this header alone; the API,
// upload and account routes never set it.
bool isIdentityProvider(const RecordedRequest& request)
{
    return request.header("X-Amz-Target").has_value();
}

// Sorts the keys so tests can compare key sets as a fixed list, whatever order the object gives
// them in.
QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

class TeamSpaceDeliveryTest : public testing::Test {
protected:
    // Runs before every TEST_F: it scripts the account ID, starts the signed-in account, then
    // clears the recorded requests so sign-in traffic is not counted. Only after that is the
    // delivery built on the account service and its HTTP client.
    void SetUp() override
    {
        m_account.scriptAccountID(kAccountID);
        m_account.start();
        m_server.clearRequests();
        m_delivery = std::make_unique<TeamSpaceDelivery>(*m_account.service, m_account.http);
    }

    // The upload address the service hands out, with a signature in its query as a
    // pre-signed address has.
    QUrl uploadURL() const
    {
        // The query carries a signature ("s3cr3t") so tests can check that it never appears in an
        // error message and that the PUT goes to the address exactly as given.
        QUrl url = m_server.url(QStringLiteral("/upload/up-1"));
        url.setQuery(QStringLiteral("X-Amz-Credential=AKIA%2F20250101&X-Amz-Signature=s3cr3t"));
        return url;
    }
    // The request target the server records for the upload: the path plus the encoded query,
    // without scheme or host, so it compares directly with RecordedRequest::target.
    QByteArray uploadTarget() const { return uploadURL().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority); }

    // The service answering every step of a delivery to team T7 with recording R9.
    void scriptService(const QByteArray& team = "T7")
    {
        // The team segment is put into the route as given, so a caller who passes an already
        // percent-encoded team (as IdsGoIntoThePathAsOneSegment does) scripts the encoded path.
        m_server.on("POST", "/team/" + team + "/uploads/prepare",
                    ScriptedReply::json(200, QJsonObject{{"uploadId", "up-1"},
                                                         {"putUrl", QString::fromUtf8(uploadURL().toEncoded())},
                                                         {"expiresIn", 900}}));
        // An empty 200 is enough for the upload stage; the publish reply names remote ID R9, which
        // the summarize route then uses.
        m_server.on("PUT", "/upload/up-1", ScriptedReply::raw(200, {}, {}));
        m_server.on("POST", "/team/" + team + "/recordings/publish",
                    ScriptedReply::json(200, QJsonObject{{"recording", QJsonObject{{"id", "R9"}, {"title", "x"}}}}));
        m_server.on("POST", "/team/" + team + "/recordings/R9/summarize", ScriptedReply::json(202, QJsonObject{}));
    }

    // Answered lets the renewal reply at once; Held keeps it pending until the test releases it.
    enum class Renewal { Answered, Held };
    // The upload takes long enough for the token to come within the renewal margin;
    // the identity provider then renews it as "access-2".
    void renewTokenDuringUpload(Renewal renewal = Renewal::Answered)
    {
        // During the PUT the fake clock moves forward 3600 - 60 = 3540 seconds, so the token check
        // before the next API call happens after the upload and before the publish.
        m_server.onRequest(FakeHttpServer::route("PUT", "/upload/up-1"), [this](const RecordedRequest&) {
            m_account.now = m_account.now.addSecs(3600 - 60);
            return ScriptedReply::raw(200, {}, {});
        });
        ScriptedReply renewed = ScriptedReply::json(
            200, QJsonObject{{"AuthenticationResult",
                              QJsonObject{{"AccessToken", "access-2"}, {"ExpiresIn", 3600}, {"IdToken", "id-2"}}}});
        // The renewal answers only requests whose target header names the refresh-token operation;
        // the Held form lets a test act while the renewal is still pending.
        m_server.on(FakeHttpServer::headerIs("X-Amz-Target", account::cognito::kGetTokensFromRefreshToken),
                    renewal == Renewal::Held ? renewed.held() : renewed);
    }

    // Writes a real audio file named from a fresh UUID plus the extension, so each call has its
    // own file, and returns a recording aimed at team T7. The file holds "audio of " plus its
    // name, which is why tests can predict the upload body and fileSizeBytes. The EXPECT makes a
    // failed write show up in the test.
    MacRecordingItem item(const QString& extension = QStringLiteral("m4a"), std::optional<QString> transcript = {},
                          QList<MacLiveNote> notes = {}, std::optional<QString> folderID = {})
    {
        const QUuid id = QUuid::createUuid();
        const QString fileName = uuidText(id) + '.' + extension;
        EXPECT_TRUE(writeFile(audioPath(fileName), "audio of " + fileName.toUtf8()));
        return MacRecordingItem(id, QStringLiteral("Quarterly review"), kCreated, 61.5, fileName,
                                MacSyncDestination::team("T7", "Sales"), folderID, QStringLiteral("Folder"), true,
                                true, std::move(transcript), {}, std::move(notes), MacSyncState::syncing,
                                std::nullopt, std::nullopt);
    }
    // m_audio is a temporary directory, so each test's audio files are removed with the fixture.
    QString audioPath(const QString& fileName) const { return m_audio.path() + '/' + fileName; }

    // Blocks on the coroutine until the delivery ends, so the recorded requests are complete when
    // this returns.
    Expected<QString, DeliveryError> publish(const MacRecordingItem& recording, const QString& team = QStringLiteral("T7"))
    {
        return awaitTask(m_delivery->publishToTeam(recording, audioPath(recording.audioFileName), team));
    }

    // Starts a delivery to T7 that stores its outcome when it ends.
    QCoro::Task<> startPublish(MacRecordingItem recording, std::optional<Expected<QString, DeliveryError>>& outcome)
    {
        // The recording is taken by value so the coroutine frame owns a copy; callers pass a
        // temporary from item() that ends before the delivery resumes. The outcome is a reference
        // and must outlive the task, which holds in the tests because it is a local that lives to
        // the end of the test.
        outcome.emplace(co_await m_delivery->publishToTeam(recording, audioPath(recording.audioFileName),
                                                           QStringLiteral("T7")));
    }

    // The requests of the delivery (the API and the upload), in the order they came.
    QList<RecordedRequest> deliveryRequests() const
    {
        // Filters by header only, so renewals are dropped but every API and upload request stays
        // in the order it arrived.
        return m_server.requestsMatching([](const RecordedRequest& r) { return !isIdentityProvider(r); });
    }
    QList<RecordedRequest> requestsTo(const QByteArray& pathEnd) const
    {
        // Matches on the end of the path, so "/publish" finds the publish route for any team.
        return m_server.requestsMatching([pathEnd](const RecordedRequest& r) { return r.path().endsWith(pathEnd); });
    }

    // The server is declared before the account because m_account is built from it, and members
    // are built in declaration order.
    FakeHttpServer m_server;
    SignedInAccount m_account{m_server};
    QTemporaryDir m_audio;
    // Built in SetUp after the account has started, never at construction.
    std::unique_ptr<TeamSpaceDelivery> m_delivery;
};

} // namespace

// Checks every header and body of the four stages for a recording with a transcript, one segment,
// two live notes and a folder.
TEST_F(TeamSpaceDeliveryTest, TheWholeExchange)
{
    scriptService();
    const MacLiveNote note{QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")), 75.9,
                           QStringLiteral(" Hello "), kCreated};
    const MacLiveNote bookmark{QUuid::fromString(QStringLiteral("66666666-7777-8888-9999-aaaaaaaaaaaa")), 3725.0,
                               QString(), kCreated.addSecs(60)};
    MacRecordingItem recording =
        item("m4a", QStringLiteral("\n  We agreed to ship the release on Friday.  \n"), {note, bookmark}, "F1");
    recording.transcriptSegments = {MacTranscriptSegment{QStringLiteral("We agreed"), 0.5, 2.25, true}};
    // The idempotency key is "mac-" plus the recording UUID without braces, in lower case, and is
    // used for both prepare and publish.
    const QString key = "mac-" + recording.id().toString(QUuid::WithoutBraces).toLower();

    const auto published = publish(recording);
    ASSERT_TRUE(published.hasValue()) << published.error().message.toStdString();
    EXPECT_EQ(published.value(), QStringLiteral("R9"));

    const QList<RecordedRequest> requests = deliveryRequests();
    // Exactly four delivery requests in fixed order; a missing or extra stage fails here before
    // the indexes below are used.
    ASSERT_EQ(requests.size(), 4);
    const RecordedRequest& prepare = requests[0];
    const RecordedRequest& upload = requests[1];
    const RecordedRequest& publishRequest = requests[2];
    const RecordedRequest& summary = requests[3];

    EXPECT_EQ(prepare.method, "POST");
    EXPECT_EQ(prepare.target, "/team/T7/uploads/prepare");
    EXPECT_EQ(prepare.header("Content-Type"), QByteArray("application/json"));
    // API calls carry the bearer token in a custom header; access-1 is the token the account holds
    // from SetUp.
    EXPECT_EQ(prepare.header("X-Corvandle-Account-Authorization"), QByteArray("Bearer access-1"));
    EXPECT_EQ(prepare.header("X-Corvandle-Client"), QByteArray("macos"));
    EXPECT_EQ(prepare.header("Idempotency-Key"), key.toUtf8());
    const QByteArray audio = "audio of " + recording.audioFileName.toUtf8();
    // fileSizeBytes is the byte size of the file written by item(), and an m4a file is announced
    // as audio/mp4.
    EXPECT_EQ(prepare.json(), (QJsonObject{{"contentType", "audio/mp4"},
                                           {"fileSizeBytes", audio.size()},
                                           {"idempotencyKey", key}}));

    EXPECT_EQ(upload.method, "PUT");
    EXPECT_EQ(upload.target, uploadTarget());
    EXPECT_EQ(upload.header("Content-Type"), QByteArray("audio/mp4"));
    // The PUT goes to the pre-signed address with none of the API headers, so neither the account
    // token nor the client tag reaches the upload host.
    EXPECT_FALSE(upload.header("X-Corvandle-Account-Authorization"));
    EXPECT_FALSE(upload.header("X-Corvandle-Client"));
    EXPECT_FALSE(upload.header("Idempotency-Key"));
    EXPECT_EQ(upload.body, audio);

    EXPECT_EQ(publishRequest.target, "/team/T7/recordings/publish");
    EXPECT_EQ(publishRequest.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(publishRequest.header("X-Corvandle-Account-Authorization"), QByteArray("Bearer access-1"));
    EXPECT_EQ(publishRequest.header("X-Corvandle-Client"), QByteArray("macos"));
    EXPECT_EQ(publishRequest.header("Idempotency-Key"), key.toUtf8());
    // Checked on the raw body because a QJsonObject comparison cannot show whether recordedAt was
    // written as a plain integer or in another number form.
    EXPECT_TRUE(publishRequest.body.contains("\"recordedAt\":1735689600500")) << publishRequest.body.toStdString();
    QJsonObject body = publishRequest.json();
    // The transcript is taken out and checked on its own because segmentsJson holds the segments
    // as a JSON string, not as nested JSON.
    const QJsonObject transcript = body.take("transcript").toObject();
    EXPECT_EQ(body, (QJsonObject{
                        {"title", "Quarterly review"},
                        {"recordedAt", qint64(1735689600500)},
                        {"durationSeconds", 61.5},
                        {"sourceLocalRecordingId", uuidText(recording.id())},
                        {"recordingSource", "mac"},
                        {"idempotencyKey", key},
                        {"uploadId", "up-1"},
                        {"folderId", "F1"},
                        {"liveNotes", QJsonArray{QJsonObject{{"id", "11111111-2222-3333-4444-555555555555"},
                                                             {"elapsedSeconds", 75.9},
                                                             {"text", " Hello "},
                                                             {"createdAt", qint64(1735689600500)}},
                                                 QJsonObject{{"id", "66666666-7777-8888-9999-AAAAAAAAAAAA"},
                                                             {"elapsedSeconds", 3725.0},
                                                             {"text", ""},
                                                             {"createdAt", qint64(1735689660500)}}}},
                    }));
    EXPECT_EQ(sortedKeys(transcript), QStringList({"fullText", "language", "segmentsJson"}));
    EXPECT_EQ(transcript.value("fullText"), QJsonValue("We agreed to ship the release on Friday."));
    // The transcript and the summary request both carry "zh_CN", which is not taken from the
    // recording item built here.
    EXPECT_EQ(transcript.value("language"), QJsonValue("zh_CN"));
    EXPECT_EQ(QJsonDocument::fromJson(transcript.value("segmentsJson").toString().toUtf8()).array(),
              (QJsonArray{QJsonObject{{"text", "We agreed"}, {"startTime", 0.5}, {"duration", 2.25},
                                      {"providerFormatted", true}}}));

    EXPECT_EQ(summary.target, "/team/T7/recordings/R9/summarize");
    EXPECT_EQ(summary.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(summary.header("X-Corvandle-Account-Authorization"), QByteArray("Bearer access-1"));
    EXPECT_EQ(summary.header("X-Corvandle-Client"), QByteArray("macos"));
    // The summary request carries the token and client headers but no idempotency key.
    EXPECT_FALSE(summary.header("Idempotency-Key"));
    EXPECT_EQ(summary.json(), (QJsonObject{{"language", "zh_CN"}}));
}

// With a renewal scripted during the upload, the requests are expected in this order: prepare with
// access-1, the PUT with no token, the renewal, publish with access-2, and summarize with
// access-1.
TEST_F(TeamSpaceDeliveryTest, ATokenRenewalBetweenUploadAndPublishServesOnlyThePublish)
{
    scriptService();
    renewTokenDuringUpload();

    // 25 characters, at or above the 20-character mark in TranscriptRuleForTheBodyAndTheSummary,
    // so the summarize stage is reached.
    ASSERT_TRUE(publish(item("m4a", QString(25, QChar(u'话')))).hasValue());

    QStringList seen;
    for (const RecordedRequest& r : m_server.requests()) {
        // Each request is labelled by the last path segment and its token header, with "-" when
        // the header is absent, so the whole sequence can be compared as one list.
        seen.append(isIdentityProvider(r) ? QStringLiteral("renewal")
                                          : QString::fromUtf8(r.path().split('/').last() + ' '
                                                              + r.header("X-Corvandle-Account-Authorization").value_or("-")));
    }
    EXPECT_EQ(seen, QStringList({"prepare Bearer access-1", "up-1 -", "renewal", "publish Bearer access-2",
                                 "summarize Bearer access-1"}));
}

// The transcript is trimmed, and a blank or missing one leaves out the "transcript" key. The
// summary is asked for only at 20 or more characters, counted as visible characters rather than
// code points or UTF-16 units.
TEST_F(TeamSpaceDeliveryTest, TranscriptRuleForTheBodyAndTheSummary)
{
    scriptService();
    const QString family = QStringLiteral("👨‍👩‍👧"); // one character of five code points
    struct Case {
        const char* name;
        std::optional<QString> transcript;
        // Also the expected fullText, already trimmed.
        std::optional<QString> fullText; // nothing: no "transcript" key
        bool summarized;
    } cases[] = {
        {"none", std::nullopt, std::nullopt, false},
        {"blank", QStringLiteral(" \n\t  \n"), std::nullopt, false},
        {"19 characters", QStringLiteral("  abcdefghijklmnopqrs \n"), QStringLiteral("abcdefghijklmnopqrs"), false},
        {"20 characters", QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("abcdefghijklmnopqrst"), true},
        {"19 characters of many code points", family.repeated(19), family.repeated(19), false},
        {"20 characters with combining marks", QStringLiteral("e\u0301").repeated(20),
         QStringLiteral("e\u0301").repeated(20), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each round so requestsTo sees only this case's publish and summarize.
        m_server.clearRequests();
        ASSERT_TRUE(publish(item("m4a", c.transcript)).hasValue());
        const QJsonObject body = requestsTo("/publish").value(0).json();
        EXPECT_EQ(body.contains("transcript"), c.fullText.has_value());
        if (c.fullText) {
            EXPECT_EQ(body.value("transcript").toObject().value("fullText"), QJsonValue(*c.fullText));
            // No segments were set on these items, so segmentsJson is the empty array as text.
            EXPECT_EQ(body.value("transcript").toObject().value("segmentsJson"), QJsonValue("[]"));
        }
        EXPECT_EQ(requestsTo("/summarize").size(), c.summarized ? 1 : 0);
    }
}

// With no transcript, notes or folder, the publish body has exactly these seven keys; an empty
// folder ID is left out just like a missing one.
TEST_F(TeamSpaceDeliveryTest, AMinimalRecordingPublishesTheSevenKeys)
{
    scriptService();
    for (const std::optional<QString>& folder : {std::optional<QString>(), std::optional<QString>(QString())}) {
        m_server.clearRequests();
        ASSERT_TRUE(publish(item("m4a", std::nullopt, {}, folder)).hasValue());
        EXPECT_EQ(sortedKeys(requestsTo("/publish").value(0).json()),
                  QStringList({"durationSeconds", "idempotencyKey", "recordedAt", "recordingSource",
                               "sourceLocalRecordingId", "title", "uploadId"}));
    }
}

TEST_F(TeamSpaceDeliveryTest, ContentTypeFollowsTheFileExtension)
{
    scriptService();
    // The match ignores case ("WAV" and "wav" both give audio/wav), and caf maps to audio/mp4 like
    // m4a; the prepare body and the PUT header must agree.
    const std::pair<QString, QByteArray> cases[] = {
        {"m4a", "audio/mp4"}, {"WAV", "audio/wav"}, {"wav", "audio/wav"}, {"caf", "audio/mp4"}};
    for (const auto& [extension, type] : cases) {
        m_server.clearRequests();
        ASSERT_TRUE(publish(item(extension)).hasValue());
        EXPECT_EQ(requestsTo("/prepare").value(0).json().value("contentType"), QJsonValue(QString::fromUtf8(type)))
            << extension.toStdString();
        EXPECT_EQ(requestsTo("/up-1").value(0).header("Content-Type"), type) << extension.toStdString();
    }
}

// Publishing the same recording twice sends the same key both times, so the service can recognise
// a repeated attempt.
TEST_F(TeamSpaceDeliveryTest, EveryAttemptOfOneRecordingCarriesTheSameKey)
{
    scriptService();
    const MacRecordingItem recording = item();
    ASSERT_TRUE(publish(recording).hasValue());
    ASSERT_TRUE(publish(recording).hasValue());

    const QByteArray key = "mac-" + recording.id().toString(QUuid::WithoutBraces).toLower().toUtf8();
    const QList<RecordedRequest> keyed = m_server.requestsMatching(
        [](const RecordedRequest& r) { return r.path().endsWith("/prepare") || r.path().endsWith("/publish"); });
    // Two deliveries with two keyed stages each give four requests.
    ASSERT_EQ(keyed.size(), 4);
    for (const RecordedRequest& r : keyed) {
        EXPECT_EQ(r.header("Idempotency-Key"), key);
        EXPECT_EQ(r.json().value("idempotencyKey"), QJsonValue(QString::fromUtf8(key)));
    }
}

// For each of the first three stages and each failing reply, the delivery fails with that stage's
// name and the reply's detail, and no later stage is sent. Summarize is not listed.
TEST_F(TeamSpaceDeliveryTest, EachStageFailsWithItsTextAndNothingLaterIsSent)
{
    const QString dropped = QtHttpClient::transportErrorText(QNetworkReply::RemoteHostClosedError);
    struct Reply {
        ScriptedReply reply;
        int code;
        QString detail; // the text in the full-width parentheses; empty: the transport text
    };
    // The detail comes from "message" when it is a string, else from "error", else "HTTP <code>"
    // for a body without those fields. An empty message gives an empty detail, not the fallback.
    const QList<Reply> replies = {
        {ScriptedReply::json(403, QJsonObject{{"error", "forbidden"}}), 403, "forbidden"},
        {ScriptedReply::json(500, QJsonObject{{"error", "x"}, {"message", "boom"}}), 500, "boom"},
        {ScriptedReply::json(500, QJsonObject{{"message", 5}, {"error", "fallback"}}), 500, "fallback"},
        {ScriptedReply::json(409, QJsonObject{{"message", ""}}), 409, ""},
        {ScriptedReply::raw(502, "<html>Bad Gateway</html>", "text/html"), 502, "HTTP 502"},
        {ScriptedReply::dropped(), 0, QString()},
    };
    struct Stage {
        QByteArray method;
        QByteArray path;
        QString name;
        int sentBefore; // requests of the delivery before this stage
    } stages[] = {
        {"POST", "/team/T7/uploads/prepare", QStringLiteral("申请团队音频上传地址"), 0},
        {"PUT", "/upload/up-1", QStringLiteral("上传录音文件到团队空间"), 1},
        {"POST", "/team/T7/recordings/publish", QStringLiteral("发布录音到团队空间"), 2},
    };
    for (const Stage& stage : stages) {
        for (qsizetype i = 0; i < replies.size(); ++i) {
            const Reply& r = replies[i];
            SCOPED_TRACE(stage.name.toStdString() + " reply " + std::to_string(i));
            // Each round rescripts the successful service, then sets the failing reply for the
            // stage under test, so replies from an earlier round do not carry over.
            scriptService();
            m_server.on(stage.method, stage.path, r.reply);
            m_server.clearRequests();

            const auto published = publish(item("m4a", QString(30, QChar(u'x'))));
            ASSERT_FALSE(published.hasValue());
            if (r.code == 0 && r.detail.isNull()) {
                EXPECT_EQ(published.error().message, dropped);
            } else {
                EXPECT_EQ(published.error().domain, QStringLiteral("CorvandleMac.TeamSync"));
                EXPECT_EQ(published.error().code, r.code);
                EXPECT_EQ(published.error().message, stage.name + "失败（" + r.detail + "）");
            }
            // The upload address's signature must never appear in the error text, whatever stage
            // failed.
            EXPECT_FALSE(published.error().message.contains("s3cr3t"));
            // Qt sends a request again once when the connection drops before any answer.
            QList<QByteArray> stagesReached;
            for (const RecordedRequest& sent : deliveryRequests()) {
                if (!stagesReached.contains(sent.path()))
                    stagesReached.append(sent.path());
            }
            // Example: the publish stage has sentBefore 2, so prepare, upload and publish make 3
            // distinct paths, and the last must be the publish path.
            EXPECT_EQ(stagesReached.size(), stage.sentBefore + 1);
            EXPECT_EQ(stagesReached.last(), stage.path);
        }
    }
}

// Any status from 200 to 299 passes; anything else fails with the stage text and "HTTP <code>". An
// answer that is not HTTP at all gets code -1 and a different message form.
TEST_F(TeamSpaceDeliveryTest, AStageAnswerThatIsNoHttpResponseHasTheStageText)
{
    struct Case {
        HttpResult sent;
        std::optional<DeliveryError> error;
    } cases[] = {
        {HttpResponse{200, {}, {}}, std::nullopt},
        {HttpResponse{204, {}, {}}, std::nullopt},
        {HttpResponse{299, {}, {}}, std::nullopt},
        {HttpResponse{300, {}, {}}, DeliveryError{"CorvandleMac.TeamSync", 300, "申请团队音频上传地址失败（HTTP 300）"}},
        {HttpResponse{401, {}, "[\"message\"]"}, DeliveryError{"CorvandleMac.TeamSync", 401, "申请团队音频上传地址失败（HTTP 401）"}},
        {unexpected(HttpError{HttpError::Kind::NotHttp, "x"}),
         DeliveryError{"CorvandleMac.TeamSync", -1, "申请团队音频上传地址失败：无有效服务器响应。"}},
    };
    for (const Case& c : cases) {
        const auto valid = TeamSpaceDelivery::validateTeamResponse(c.sent, QStringLiteral("申请团队音频上传地址"));
        EXPECT_EQ(valid.hasValue(), !c.error.has_value());
        if (c.error && !valid) {
            EXPECT_EQ(valid.error(), *c.error);
        }
    }
}

// The prepare reply must be a JSON object with string uploadId and a string putUrl that
// uploadAddress accepts. Otherwise the delivery ends after the prepare, with no PUT.
TEST_F(TeamSpaceDeliveryTest, APrepareReplyWithoutAUsableUploadAddressStopsBeforeTheUpload)
{
    const QString formatError = QStringLiteral("团队上传地址响应格式异常。");
    const QString https = QStringLiteral("https://uploads.example.com/up-1?X-Amz-Signature=s");
    const std::pair<QByteArray, QString> cases[] = {
        {"not json", account::SystemError::wrongFormat().description},
        {R"(["uploadId","putUrl"])", formatError},
        {R"({"uploadId":"u"})", formatError},
        {R"({"putUrl":")" + https.toUtf8() + R"("})", formatError},
        {R"({"uploadId":"u","putUrl":5})", formatError},
        {R"({"uploadId":7,"putUrl":")" + https.toUtf8() + R"("})", formatError},
        {R"({"uploadId":"u","putUrl":"file:///etc/passwd"})", formatError},
        {R"({"uploadId":"u","putUrl":"http://uploads.example.com/up-1"})", formatError},
        {R"({"uploadId":"u","putUrl":"ftp://127.0.0.1/up-1"})", formatError},
        {R"({"uploadId":"u","putUrl":"not an address"})", formatError},
        {R"({"uploadId":"u","putUrl":"/relative/up-1"})", formatError},
    };
    scriptService();
    for (const auto& [reply, text] : cases) {
        SCOPED_TRACE(reply.toStdString());
        m_server.on("POST", "/team/T7/uploads/prepare", ScriptedReply::raw(200, reply));
        m_server.clearRequests();
        const auto published = publish(item());
        ASSERT_FALSE(published.hasValue());
        EXPECT_EQ(published.error().message, text);
        // Only the prepare request is sent in each case.
        EXPECT_EQ(deliveryRequests().size(), 1);
    }
}

TEST(TeamSpaceUploadAddressTest, HttpsOrLoopbackHttpForALoopbackService)
{
    const QUrl realService(QStringLiteral("https://api.corvandle.example"));
    const QUrl testService(QStringLiteral("http://127.0.0.1:8080"));
    const struct {
        const char* putUrl;
        bool forReal;
        bool forTest;
    } cases[] = {
        {"https://bucket.s3.amazonaws.com/k?X-Amz-Signature=a%2Fb", true, true},
        {"http://127.0.0.1:9000/up", false, true},
        {"http://localhost:9000/up", false, true},
        {"http://uploads.example.com/up", false, false},
        {"file:///home/user/.ssh/id_rsa", false, false},
        {"https:///no-host", false, false},
    };
    for (const auto& c : cases) {
        const QString putUrl = QString::fromUtf8(c.putUrl);
        EXPECT_EQ(TeamSpaceDelivery::uploadAddress(putUrl, realService).has_value(), c.forReal) << c.putUrl;
        EXPECT_EQ(TeamSpaceDelivery::uploadAddress(putUrl, testService).has_value(), c.forTest) << c.putUrl;
    }
}

// Any 2xx publish reply that is valid JSON succeeds. Only a string recording.id becomes the remote
// ID; any other shape falls back to the local recording UUID text, and a body that is not JSON is
// a wrong-format error.
TEST_F(TeamSpaceDeliveryTest, PublishRepliesAndIgnoredSummaryFailures)
{
    scriptService();
    const MacRecordingItem recording = item();
    const std::pair<ScriptedReply, std::optional<QString>> publishReplies[] = {
        {ScriptedReply::raw(200, "{}"), uuidText(recording.id())},
        {ScriptedReply::raw(201, R"({"recording":{"id":42}})"), uuidText(recording.id())},
        {ScriptedReply::raw(200, R"({"recording":"R9"})"), uuidText(recording.id())},
        {ScriptedReply::raw(200, R"([1])"), uuidText(recording.id())},
        {ScriptedReply::raw(200, R"({"recording":{"id":"R10"}})"), QStringLiteral("R10")},
        {ScriptedReply::raw(200, "OK"), std::nullopt},
    };
    for (const auto& [reply, remoteID] : publishReplies) {
        m_server.on("POST", "/team/T7/recordings/publish", reply);
        const auto published = publish(recording);
        ASSERT_EQ(published.hasValue(), remoteID.has_value()) << reply.body.toStdString();
        if (remoteID) {
            EXPECT_EQ(published.value(), *remoteID);
        } else {
            EXPECT_EQ(published.error().message, account::SystemError::wrongFormat().description);
        }
    }

    m_server.on("POST", "/team/T7/recordings/publish", ScriptedReply::json(200, QJsonObject{{"recording", QJsonObject{{"id", "R9"}}}}));
    // 40 characters, so the summarize stage is reached for each summary reply below.
    const MacRecordingItem withTranscript = item("m4a", QString(40, QChar(u'x')));
    // A failing, dropped or unreadable summary reply still leaves the publish a success with
    // remote ID R9; the summarize request is still checked to have been sent.
    for (const ScriptedReply& summary :
         {ScriptedReply::json(500, QJsonObject{{"message", "no"}}), ScriptedReply::dropped(), ScriptedReply::raw(200, "??")}) {
        m_server.on("POST", "/team/T7/recordings/R9/summarize", summary);
        m_server.clearRequests();
        const auto published = publish(withTranscript);
        ASSERT_TRUE(published.hasValue());
        EXPECT_EQ(published.value(), QStringLiteral("R9"));
        EXPECT_FALSE(requestsTo("/summarize").isEmpty());
    }
}

// A 307 from the prepare route pointing to a second server is not followed, so the second server
// sees nothing and the delivery fails with Qt's insecure-redirect transport text.
TEST_F(TeamSpaceDeliveryTest, ARedirectNeverCarriesTheTokenToAnotherOrigin)
{
    FakeHttpServer elsewhere;
    elsewhere.on("POST", "/team/T7/uploads/prepare", ScriptedReply::json(200, QJsonObject{{"uploadId", "u"}}));
    scriptService();
    QUrl target = elsewhere.url(QStringLiteral("/team/T7/uploads/prepare"));
    m_server.on("POST", "/team/T7/uploads/prepare",
                ScriptedReply::raw(307, {}).withHeader("Location", target.toEncoded()));

    const auto published = publish(item());
    ASSERT_FALSE(published.hasValue());
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_EQ(published.error().message, QtHttpClient::transportErrorText(QNetworkReply::InsecureRedirectError));
    // Only the first prepare request reached the main server; nothing was resent there after the
    // redirect was refused.
    EXPECT_EQ(deliveryRequests().size(), 1);
}

TEST_F(TeamSpaceDeliveryTest, IdsGoIntoThePathAsOneSegment)
{
    // The team "a/b?c#d %" encodes to "a%2Fb%3Fc%23d%20%25": each of "/", "?", "#", space and "%"
    // is escaped so the ID stays one path segment.
    scriptService("a%2Fb%3Fc%23d%20%25");
    m_server.on("POST", "/team/a%2Fb%3Fc%23d%20%25/recordings/publish",
                ScriptedReply::json(200, QJsonObject{{"recording", QJsonObject{{"id", "x/../y"}}}}));
    m_server.on("POST", "/team/a%2Fb%3Fc%23d%20%25/recordings/x%2F..%2Fy/summarize", ScriptedReply::raw(200, {}));

    // 20 characters, enough for the summarize stage, so the encoding of the remote ID is checked
    // too.
    const auto published = publish(item("m4a", QString(20, QChar(u'x'))), QStringLiteral("a/b?c#d %"));
    ASSERT_TRUE(published.hasValue()) << published.error().message.toStdString();
    EXPECT_EQ(published.value(), QStringLiteral("x/../y"));
    QList<QByteArray> targets;
    for (const RecordedRequest& r : deliveryRequests())
        targets.append(r.target);
    EXPECT_EQ(targets, QList<QByteArray>({"/team/a%2Fb%3Fc%23d%20%25/uploads/prepare", uploadTarget(),
                                          "/team/a%2Fb%3Fc%23d%20%25/recordings/publish",
                                          "/team/a%2Fb%3Fc%23d%20%25/recordings/x%2F..%2Fy/summarize"}));

    // Dots alone cannot be a path segment: nothing is sent for them.
    for (const QString& team : {QStringLiteral("."), QStringLiteral("..")}) {
        m_server.clearRequests();
        const auto refused = publish(item(), team);
        ASSERT_FALSE(refused.hasValue());
        // "." and ".." are refused with code -3 before any request, including any token renewal.
        EXPECT_EQ(refused.error().code, -3);
        EXPECT_TRUE(m_server.requests().isEmpty());
    }
}

// A missing audio file fails with the file-system text before the prepare. After signing out, the
// delivery fails with the sign-in message before any request at all.
TEST_F(TeamSpaceDeliveryTest, NoSessionOrNoAudioStopsBeforeThePrepare)
{
    scriptService();
    MacRecordingItem gone = item();
    ASSERT_TRUE(QFile::remove(audioPath(gone.audioFileName)));
    const auto missing = publish(gone);
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.error().message,
              QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(gone.audioFileName));
    // Only delivery requests are checked here, so any identity-provider request is not counted.
    EXPECT_TRUE(deliveryRequests().isEmpty());

    m_account.service->signOut();
    const auto signedOut = publish(item());
    ASSERT_FALSE(signedOut.hasValue());
    EXPECT_EQ(signedOut.error().message, QStringLiteral("请先登录 Corvandle 账号。"));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// The PUT is held, and meanwhile the account is swapped: the identity provider signs in
// "other-account", and the account route reports a different account ID for that token. After
// release, the delivery must fail with the sign-in message and send nothing to team T7 with the
// other account's token.
TEST_F(TeamSpaceDeliveryTest, AnotherAccountSignedInDuringTheUploadLendsThePublishNoToken)
{
    scriptService();
    m_server.on("PUT", "/upload/up-1", ScriptedReply::raw(200, {}, {}).held());
    m_server.on(FakeHttpServer::headerIs("X-Amz-Target", account::cognito::kInitiateAuth),
                ScriptedReply::json(200, QJsonObject{{"AuthenticationResult",
                                                      QJsonObject{{"AccessToken", "other-account"},
                                                                  {"ExpiresIn", 3600},
                                                                  {"IdToken", "id-other"},
                                                                  {"RefreshToken", "refresh-other"}}}}));
    const auto others = m_account.carriesToken(QStringLiteral("other-account"));
    const auto accountLoad = FakeHttpServer::route("POST", "/account/me");
    // The account route answers only requests that carry the other account's token.
    m_server.on([accountLoad, others](const RecordedRequest& r) { return accountLoad(r) && others(r); },
                ScriptedReply::json(200, QJsonObject{{"accountID", "9b2d1c3e-0000-4000-8000-000000000002"}}));

    std::optional<Expected<QString, DeliveryError>> outcome;
    // Starts the delivery without waiting, so the test can steer the server while the delivery
    // runs.
    auto task = startPublish(item(), outcome);

    // While the audio goes up, the user signs out and another account signs in.
    ASSERT_TRUE(m_server.waitForHeld(1));
    m_account.service->signOut();
    awaitTask(m_account.service->signIn(QStringLiteral("other@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(m_account.service->isSignedIn());
    m_server.releaseHeld();
    // Waits for the outcome written by startPublish after the held PUT is released.
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));

    ASSERT_FALSE(outcome->hasValue());
    EXPECT_EQ(outcome->error().message, QStringLiteral("请先登录 Corvandle 账号。"));
    EXPECT_TRUE(requestsTo("/publish").isEmpty());
    EXPECT_TRUE(m_server
                    .requestsMatching([&](const RecordedRequest& r) { return others(r) && r.path().startsWith("/team/T7"); })
                    .isEmpty());
}

// The renewal scripted for the upload is held; signing out while it waits must end the delivery
// with the sign-in message and no publish request.
TEST_F(TeamSpaceDeliveryTest, ASessionEndedDuringTheDeliveryStopsItBeforeThePublish)
{
    scriptService();
    renewTokenDuringUpload(Renewal::Held);

    std::optional<Expected<QString, DeliveryError>> outcome;
    auto task = startPublish(item(), outcome);

    // The renewal before the publish waits; meanwhile the user signs out.
    ASSERT_TRUE(m_server.waitForHeld(1));
    m_account.service->signOut();
    m_server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));

    ASSERT_FALSE(outcome->hasValue());
    EXPECT_EQ(outcome->error().message, QStringLiteral("请先登录 Corvandle 账号。"));
    EXPECT_TRUE(requestsTo("/publish").isEmpty());
}

// A NaN duration or an infinite note time cannot be written as a JSON number, so the delivery
// fails with the data-format text and sends no publish.
TEST_F(TeamSpaceDeliveryTest, ANumberJsonCannotHoldStopsThePublishInsteadOfSendingNull)
{
    scriptService();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    MacRecordingItem badDuration = item();
    badDuration.duration = nan;
    // The infinite value is the note's elapsed time; the recording's own duration stays finite.
    const MacRecordingItem badNote = item("m4a", std::nullopt, {MacLiveNote{QUuid::createUuid(), infinity, "x", kCreated}});
    for (const MacRecordingItem& recording : {badDuration, badNote}) {
        m_server.clearRequests();
        const auto published = publish(recording);
        ASSERT_FALSE(published.hasValue());
        EXPECT_EQ(published.error().message,
                  QStringLiteral("The data couldn’t be written because it isn’t in the correct format."));
        EXPECT_TRUE(requestsTo("/publish").isEmpty());
    }
}
