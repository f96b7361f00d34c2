#pragma once

// Wire forms of the Corvandle service's account requests and its error-text
// rule. Pure functions, any thread. Decoding is strict (common/StrictJson):
// unknown keys are ignored, optional keys may be absent or null, and a missing
// required key (the missing-data text) or any value of the wrong type (the
// wrong-format text) fails the whole body.

#include "account/AccountRecords.h"
#include "account/MacAuthError.h"
#include "common/Expected.h"
#include "common/HttpClient.h"

#include <QByteArray>

#include <optional>

namespace corvandle::account {

// The body of "account/me": the account id and the optional profile fields.
struct AccountMeResponse {
    QString accountID;
    bool hasProfile = false;
    std::optional<QString> email;
    std::optional<QString> displayName;
};

Expected<AccountMeResponse, SystemError> decodeAccountMe(const QByteArray& body);
// The teams of "team/list" the user still belongs to, in the server's order.
Expected<QList<MacTeamWorkspace>, SystemError> decodeTeamList(const QByteArray& body);
Expected<QList<MacTeamFolder>, SystemError> decodeTeamFolders(const QByteArray& body);

// A request to the Corvandle API in its common form: the base address with the
// already percent-encoded path appended, the account authorization and client
// headers, the 60-second limit.
HttpRequest serviceRequest(const QUrl& apiBaseURL, QByteArray method, const QByteArray& encodedPath,
                           const QString& accessToken);

// The first of "message", "error_description", "error", "code" that holds a
// string (empty counts); none when the body is not a JSON object or has none.
std::optional<QString> serverErrorMessage(const QByteArray& body);

} // namespace corvandle::account
