/*
 * Publishes a local recording to a team space as a fixed chain of service calls: prepare (gets an
 * upload id and address), a PUT of the audio file to that address, then publish of the recording's
 * metadata, and at the end an optional summary request. Every response goes through
 * validateTeamResponse(), which turns transport failures and non-success statuses into a
 * DeliveryError prefixed with the stage name. One idempotency key, derived from the item id, goes
 * in both the prepare and publish headers and bodies. Both access tokens come from the one session
 * key read at the start. The result is the remote recording id, or the local id text when the
 * reply has none.
 */
#include "library/TeamSpaceDelivery.h"

#include "account/AccountApi.h"
#include "common/BuildSettings.h"
#include "library/DeliveryErrors.h"
#include "common/StrictJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>

#include <cmath>

namespace corvandle::library {

// The stage names below open the messages that validateTeamResponse() builds.
const QString TeamSpaceDelivery::kErrorDomain = QStringLiteral("CorvandleMac.TeamSync");
const QString TeamSpaceDelivery::kPrepareStage = QStringLiteral("申请团队音频上传地址");
const QString TeamSpaceDelivery::kUploadStage = QStringLiteral("上传录音文件到团队空间");
const QString TeamSpaceDelivery::kPublishStage = QStringLiteral("发布录音到团队空间");

namespace {

const QString kNetworkDomain = QStringLiteral("CorvandleNetwork");
const QString kJsonDomain = QStringLiteral("CorvandleJSON");

// Used both when the prepare reply lacks string "uploadId"/"putUrl" values and when
// uploadAddress() refuses the address.
DeliveryError badUploadAddressError()
{
    return {TeamSpaceDelivery::kErrorDomain, -2, QStringLiteral("团队上传地址响应格式异常。")};
}

DeliveryError badTeamIDError()
{
    return {TeamSpaceDelivery::kErrorDomain, -3, QStringLiteral("团队空间 ID 无效。")};
}

DeliveryError unreadableReplyError()
{
    return {kJsonDomain, 3840, account::SystemError::wrongFormat().description};
}

// An id as one path segment: every reserved character escaped. "." and ".." cannot be
// one (any URL stack reads them as steps through the path), so they have none.
std::optional<QByteArray> pathSegment(const QString& id)
{
    // For example, "a/b" becomes "a%2Fb"; "." gives nothing, which publishToTeam() reports as a
    // bad team id.
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return std::nullopt;
    return QUrl::toPercentEncoding(id);
}

// Compact, so the body bytes carry no layout whitespace.
QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A service request with a JSON body.
HttpRequest jsonRequest(const QUrl& apiBaseURL, const QByteArray& path, const QString& token,
                        const QJsonObject& body)
{
    // The content type header is added after whatever headers serviceRequest() sets.
    HttpRequest request = account::serviceRequest(apiBaseURL, "POST", path, token);
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.body = compactJson(body);
    return request;
}

qint64 millisecondsSince1970(const QDateTime& date)
{
    return date.toMSecsSinceEpoch();
}

} // namespace

TeamSpaceDelivery::TeamSpaceDelivery(account::MacAccountAuthService& account, HttpClient& http)
    : m_account(&account), m_http(http)
{
}

// "message" is tried before "error", and a non-string value is skipped: {"message":5,"error":"x"}
// gives "x".
std::optional<QString> TeamSpaceDelivery::teamErrorMessage(const QJsonObject& object)
{
    for (const char* key : {"message", "error"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

// Three outcomes: a reply that is not HTTP gets this domain with code -1; any other transport
// failure keeps the client's message under the network domain with code 0; a non-success status
// becomes the error code, with the stage name and the server's reason in brackets.
Expected<void, DeliveryError> TeamSpaceDelivery::validateTeamResponse(const HttpResult& sent, const QString& stageName)
{
    if (!sent) {
        if (sent.error().kind == HttpError::Kind::NotHttp)
            return unexpected(DeliveryError{kErrorDomain, -1, stageName + QStringLiteral("失败：无有效服务器响应。")});
        // The client's fixed text: never the address, which for the upload is a credential.
        return unexpected(DeliveryError{kNetworkDomain, 0, sent.error().message});
    }
    const HttpResponse& response = sent.value();
    if (response.isSuccess())
        return {};
    // A body that is not JSON, or is JSON but not an object, falls back to the status: a 403 with
    // an HTML page reads "…失败（HTTP 403）".
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    const std::optional<QString> message =
        document.isObject() ? teamErrorMessage(document.object()) : std::optional<QString>();
    return unexpected(DeliveryError{
        kErrorDomain, response.status,
        stageName + QStringLiteral("失败（") + message.value_or(QStringLiteral("HTTP %1").arg(response.status))
            + QStringLiteral("）")});
}

QString TeamSpaceDelivery::idempotencyKey(const MacRecordingItem& item)
{
    // For example, "mac-" followed by the lower-case UUID without braces; the same item gives the
    // same key on every attempt.
    return QStringLiteral("mac-") + item.id().toString(QUuid::WithoutBraces).toLower();
}

QString TeamSpaceDelivery::contentType(const QString& audioFileName)
{
    // Only a "wav" suffix, in any case, is audio/wav; every other name, including one with no
    // suffix, is sent as audio/mp4.
    return QFileInfo(audioFileName).suffix().toLower() == QLatin1String("wav") ? QStringLiteral("audio/wav")
                                                                                : QStringLiteral("audio/mp4");
}

bool TeamSpaceDelivery::wantsSummary(const std::optional<QString>& transcript)
{
    if (!transcript)
        return false;
    const QString trimmed = transcript->trimmed();
    // Counts grapheme clusters, not UTF-16 units, so a combined emoji counts once. The loop stops
    // at kSummaryMinimumCharacters, so a long transcript is never walked in full; an empty one
    // gives 0.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    while (count < kSummaryMinimumCharacters && graphemes.toNextBoundary() >= 0)
        ++count;
    return count >= kSummaryMinimumCharacters;
}

std::optional<QUrl> TeamSpaceDelivery::uploadAddress(const QString& putUrl, const QUrl& apiBaseURL)
{
    // Strict parsing refuses malformed escapes instead of repairing them.
    const QUrl url(putUrl, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // https is accepted for any host.
    if (scheme == QLatin1String("https"))
        return url;
    // A loopback test service hands out loopback upload addresses; a real one never
    // sends the audio anywhere but https.
    const bool testService = apiBaseURL.scheme().toLower() == QLatin1String("http") && isLoopbackHost(apiBaseURL.host());
    if (scheme == QLatin1String("http") && testService && isLoopbackHost(url.host()))
        return url;
    return std::nullopt;
}

std::optional<QJsonObject> TeamSpaceDelivery::publishBody(const MacRecordingItem& item, const QString& idempotencyKey,
                                                          const QString& uploadID, const QString& language)
{
    // Qt would write a non-finite number as null; refuse the body instead.
    if (!std::isfinite(item.duration))
        return std::nullopt;
    // recordedAt is in milliseconds since 1970; durationSeconds is the item's duration as given.
    QJsonObject body{
        {QStringLiteral("title"), item.title},
        {QStringLiteral("recordedAt"), millisecondsSince1970(item.createdAt)},
        {QStringLiteral("durationSeconds"), item.duration},
        {QStringLiteral("sourceLocalRecordingId"), uuidText(item.id())},
        {QStringLiteral("recordingSource"), QStringLiteral("mac")},
        {QStringLiteral("idempotencyKey"), idempotencyKey},
        {QStringLiteral("uploadId"), uploadID},
    };
    // An empty folder id is left out just like a missing one.
    if (item.folderID && !item.folderID->isEmpty())
        body.insert(QStringLiteral("folderId"), *item.folderID);

    const QString transcript = item.transcript.value_or(QString()).trimmed();
    if (!transcript.isEmpty()) {
        QJsonObject transcriptObject{
            {QStringLiteral("fullText"), transcript},
            {QStringLiteral("language"), language},
        };
        QJsonArray segments;
        // segmentsJson is set only when every segment encodes: one failing segment drops the whole
        // field while fullText still goes. The field is a string holding a compact JSON array, not
        // an array.
        bool encodable = true;
        for (const MacTranscriptSegment& segment : item.transcriptSegments) {
            const auto encoded = encodeJson(segment);
            encodable = encodable && encoded.hasValue();
            if (encoded)
                segments.append(encoded.value());
        }
        if (encodable)
            transcriptObject.insert(QStringLiteral("segmentsJson"),
                                    QString::fromUtf8(QJsonDocument(segments).toJson(QJsonDocument::Compact)));
        body.insert(QStringLiteral("transcript"), transcriptObject);
    }

    if (!item.liveNotes.isEmpty()) {
        QJsonArray notes;
        for (const MacLiveNote& note : item.liveNotes) {
            // One note with a non-finite time refuses the whole body, which the caller reports as
            // unwritableJsonError().
            if (!std::isfinite(note.elapsedSeconds))
                return std::nullopt;
            notes.append(QJsonObject{
                {QStringLiteral("id"), uuidText(note.id)},
                {QStringLiteral("elapsedSeconds"), note.elapsedSeconds},
                {QStringLiteral("text"), note.text},
                {QStringLiteral("createdAt"), millisecondsSince1970(note.createdAt)},
            });
        }
        body.insert(QStringLiteral("liveNotes"), notes);
    }
    return body;
}

// Preconditions are checked before any network call: an account, a team id usable as a path
// segment, a session with a valid token, and a readable audio file. Each later step runs only if
// the one before it succeeded.
QCoro::Task<Expected<QString, DeliveryError>> TeamSpaceDelivery::publishToTeam(MacRecordingItem item,
                                                                               std::optional<QString> audioFile,
                                                                               QString teamID)
{
    if (!m_account)
        co_return unexpected(deliveryError(account::MacAuthError::notSignedIn()));
    const QUrl apiBaseURL = m_account->apiBaseURL();
    const QString language = m_account->localeIdentifier();
    const std::optional<QByteArray> team = pathSegment(teamID);
    if (!team)
        co_return unexpected(badTeamIDError());
    const QByteArray teamPath = "team/" + *team;

    // Both tokens must come from the session this delivery started in: a sign-out and
    // another account's sign-in during the upload must never lend the publish its token.
    const std::optional<account::MacAccountAuthService::SessionKey> session = m_account->sessionKey();
    if (!session)
        co_return unexpected(deliveryError(account::MacAuthError::notSignedIn()));
    // Used for prepare and, at the end, for the summary request.
    const auto firstToken = co_await m_account->validAccessToken(*session);
    if (!firstToken)
        co_return unexpected(deliveryError(firstToken.error()));

    // The audio is streamed from the disk during the upload; here only its size is read.
    if (!audioFile || !QFileInfo::exists(*audioFile))
        co_return unexpected(audioFileMissingError(item.audioFileName));
    QFile file(*audioFile);
    // A directory can open on some systems, so it is refused separately.
    if (!file.open(QIODevice::ReadOnly) || QFileInfo(file).isDir())
        co_return unexpected(audioFileUnreadableError(item.audioFileName));
    // Only the size is kept, as fileSizeBytes; the file is closed because the upload streams it
    // from the path.
    const qint64 fileSize = file.size();
    file.close();

    const QString type = contentType(item.audioFileName);
    const QString key = idempotencyKey(item);

    const QJsonObject prepareBody{
        {QStringLiteral("contentType"), type},
        {QStringLiteral("fileSizeBytes"), fileSize},
        {QStringLiteral("idempotencyKey"), key},
    };
    HttpRequest prepare = jsonRequest(apiBaseURL, teamPath + "/uploads/prepare", firstToken.value(), prepareBody);
    prepare.headers.append({QByteArray("Idempotency-Key"), key.toUtf8()});
    const HttpResult prepared = co_await m_http.send(std::move(prepare));
    if (auto valid = validateTeamResponse(prepared, kPrepareStage); !valid)
        co_return unexpected(valid.error());

    QJsonParseError parseError{};
    const QJsonDocument prepareReply = QJsonDocument::fromJson(prepared->body, &parseError);
    // A valid JSON reply that is not an object reads as an empty object and fails the string
    // checks below instead.
    if (parseError.error != QJsonParseError::NoError)
        co_return unexpected(unreadableReplyError());
    const QJsonValue uploadID = prepareReply.object().value(QStringLiteral("uploadId"));
    const QJsonValue putUrl = prepareReply.object().value(QStringLiteral("putUrl"));
    if (!uploadID.isString() || !putUrl.isString())
        co_return unexpected(badUploadAddressError());
    const std::optional<QUrl> uploadURL = uploadAddress(putUrl.toString(), apiBaseURL);
    if (!uploadURL)
        co_return unexpected(badUploadAddressError());

    // Built directly, not through serviceRequest(), so it carries no access token, only the
    // content type and the file path as body.
    HttpRequest upload;
    upload.method = "PUT";
    upload.url = *uploadURL;
    upload.headers.append({QByteArray("Content-Type"), type.toUtf8()});
    upload.bodyFilePath = *audioFile;
    const HttpResult uploaded = co_await m_http.send(std::move(upload));
    if (auto valid = validateTeamResponse(uploaded, kUploadStage); !valid)
        co_return unexpected(valid.error());

    // Checked again after the upload's suspension, before the account is used.
    if (!m_account)
        co_return unexpected(deliveryError(account::MacAuthError::notSignedIn()));
    const auto secondToken = co_await m_account->validAccessToken(*session);
    if (!secondToken)
        co_return unexpected(deliveryError(secondToken.error()));

    // Built only after the upload, so a non-finite duration or note time fails here, after the
    // audio has already been sent.
    const auto body = publishBody(item, key, uploadID.toString(), language);
    if (!body)
        co_return unexpected(unwritableJsonError());
    HttpRequest publish = jsonRequest(apiBaseURL, teamPath + "/recordings/publish", secondToken.value(), *body);
    publish.headers.append({QByteArray("Idempotency-Key"), key.toUtf8()});
    const HttpResult published = co_await m_http.send(std::move(publish));
    if (auto valid = validateTeamResponse(published, kPublishStage); !valid)
        co_return unexpected(valid.error());

    const QJsonDocument publishReply = QJsonDocument::fromJson(published->body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        co_return unexpected(unreadableReplyError());
    // Reads recording.id; any missing level, or a non-string id, falls back to the local id text.
    const QJsonValue remote =
        publishReply.object().value(QStringLiteral("recording")).toObject().value(QStringLiteral("id"));
    const QString remoteID = remote.isString() ? remote.toString() : uuidText(item.id());

    // Asked for once the recording is in; whatever becomes of it, the delivery stands.
    const std::optional<QByteArray> recording = pathSegment(remoteID);
    // Sent only when the transcript is long enough and the id can be a path segment; its result is
    // ignored.
    if (wantsSummary(item.transcript) && recording) {
        const QJsonObject summaryBody{{QStringLiteral("language"), language}};
        HttpRequest summary = jsonRequest(apiBaseURL, teamPath + "/recordings/" + *recording + "/summarize",
                                          firstToken.value(), summaryBody);
        (void)co_await m_http.send(std::move(summary));
    }
    co_return remoteID;
}

} // namespace corvandle::library
