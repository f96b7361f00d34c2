#pragma once

// The Cognito user pool's JSON API: the targets the program calls, how an
// error reply becomes a MacAuthError and how an authentication reply becomes a
// StoredSession. Pure functions, any thread; the request itself is sent by
// MacAccountAuthService::cognitoRequest.

#include "account/MacAuthError.h"
#include "account/StoredSession.h"
#include "common/Expected.h"
#include "common/HttpClient.h"

#include <QJsonObject>

#include <optional>

namespace corvandle::account {

namespace cognito {
inline constexpr const char* kInitiateAuth = "AWSCognitoIdentityProviderService.InitiateAuth";
inline constexpr const char* kRespondToAuthChallenge = "AWSCognitoIdentityProviderService.RespondToAuthChallenge";
inline constexpr const char* kSignUp = "AWSCognitoIdentityProviderService.SignUp";
inline constexpr const char* kGetTokensFromRefreshToken =
    "AWSCognitoIdentityProviderService.GetTokensFromRefreshToken";
} // namespace cognito

// The error of a reply whose status lies outside 200-299. The "x-amzn-ErrorType"
// header names the error; the body's "__type" is read only when the header is
// absent or empty.
MacAuthError identityProviderError(const HttpResponse& response);

// The session of an authentication reply. A non-empty "ChallengeName" gives
// `challengeUnsupported`; a missing access token `networkFailure`. A value of
// the wrong type counts as absent. `now` is the time the reply arrived.
Expected<StoredSession, MacAuthError> makeSession(const QJsonObject& reply, const std::optional<QString>& email,
                                                  const QString& clientID,
                                                  const std::optional<QString>& fallbackRefreshToken,
                                                  const QDateTime& now);

} // namespace corvandle::account
