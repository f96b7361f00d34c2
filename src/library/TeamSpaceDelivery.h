#pragma once

// Delivery of a recording to a team space of the Corvandle service: ask for an upload
// address (prepare), upload the audio there, publish the recording with its notes and
// transcript, and ask for a summary of a long enough transcript.
//
// Tokens: one fresh token before the prepare request (also used by the summary
// request), another before the publish request, both of the session the delivery
// started in (a delivery outliving its session ends as "not signed in", never with the
// next account's token); the upload carries no credentials.
// The service's redirects are followed only within its own origin (HttpClient), so the
// token never reaches another host. The upload address comes from the service and
// must be https (plain http only to a loopback host, and only while the service itself
// is a loopback test server): any other address, file:// included, is refused.
//
// Main thread only; waits for the account service and the network in between. One
// attempt runs every step once; a failure ends it and nothing later is sent.

#include "account/MacAccountAuthService.h"
#include "common/HttpClient.h"
#include "library/RecordingDelivery.h"

#include <QJsonObject>
#include <QPointer>

namespace corvandle::library {

class TeamSpaceDelivery {
public:
    static const QString kErrorDomain; // "CorvandleMac.TeamSync"
    static const QString kPrepareStage;
    static const QString kUploadStage;
    static const QString kPublishStage;
    // A transcript this long (in user-perceived characters, trimmed) is summarized.
    static constexpr int kSummaryMinimumCharacters = 20;

    // The service's address and the language come from the account service.
    TeamSpaceDelivery(account::MacAccountAuthService& account, HttpClient& http);

    // Returns the service's id of the published recording. audioFile: the item's file in
    // the library, streamed from the disk during the upload.
    QCoro::Task<Expected<QString, DeliveryError>> publishToTeam(MacRecordingItem item,
                                                                std::optional<QString> audioFile, QString teamID);

    // Nothing for an HTTP answer with a 2xx status; otherwise the stage's error: the
    // status with the service's message, the stage's "no valid response" text, or the
    // transport failure's fixed text.
    static Expected<void, DeliveryError> validateTeamResponse(const HttpResult& sent, const QString& stageName);
    // The object's "message" string, else its "error" string.
    static std::optional<QString> teamErrorMessage(const QJsonObject& object);

    // "mac-" and the item's id in lower case: the same for every attempt of one recording.
    static QString idempotencyKey(const MacRecordingItem& item);
    // "audio/wav" for a .wav file (any case), "audio/mp4" for everything else.
    static QString contentType(const QString& audioFileName);
    // Nothing when a number of the item is not finite (JSON has no form for it).
    static std::optional<QJsonObject> publishBody(const MacRecordingItem& item, const QString& idempotencyKey,
                                                  const QString& uploadID, const QString& language);
    // The address of a prepare reply's "putUrl" when the audio may go there.
    static std::optional<QUrl> uploadAddress(const QString& putUrl, const QUrl& apiBaseURL);
    // Whether a transcript asks for a summary request.
    static bool wantsSummary(const std::optional<QString>& transcript);

private:
    QPointer<account::MacAccountAuthService> m_account;
    HttpClient& m_http;
};

} // namespace corvandle::library
