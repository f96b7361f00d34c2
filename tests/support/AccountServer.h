#pragma once

// Scripts a FakeHttpServer as the identity provider and the Corvandle API of
// an account that exists and has no teams, and points build settings at it.

#include "common/BuildSettings.h"
#include "support/FakeHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>

namespace corvandle::test {

// Email sign-ins answer with these tokens ("AuthenticationResult" content);
// "account/me" answers with `accountID`, "team/list" with no teams.
inline void scriptSignedInAccount(FakeHttpServer& server, const QJsonObject& tokens,
                                  const QString& accountID = QStringLiteral("acc"))
{
    server.on(FakeHttpServer::headerIs("X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"),
              ScriptedReply::json(200, QJsonObject{{"AuthenticationResult", tokens}}));
    server.on("POST", "/account/me", ScriptedReply::json(200, QJsonObject{{"accountID", accountID}}));
    server.on("GET", "/team/list", ScriptedReply::json(200, QJsonObject{{"teams", QJsonArray{}}}));
}

// The built-in settings with the API and the identity provider on the server.
inline BuildSettings settingsFor(const FakeHttpServer& server)
{
    BuildSettings settings = BuildSettings::fromBuild();
    settings.apiBaseURL = server.baseUrl();
    settings.cognitoEndpointURL = server.url(QStringLiteral("/"));
    return settings;
}

} // namespace corvandle::test
