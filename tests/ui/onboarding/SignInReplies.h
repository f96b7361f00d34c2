#pragma once

// The identity provider's answers to an email sign-in, on the coordinator
// rig's server (which accepts them until told otherwise).

#include "support/FakeHttpServer.h"

#include <QJsonObject>

namespace corvandle::test {

inline FakeHttpServer::Matcher isInitiateAuth()
{
    return FakeHttpServer::headerIs("X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth");
}

// The password is wrong.
inline void scriptRefusedSignIn(FakeHttpServer& server)
{
    server.on(isInitiateAuth(), ScriptedReply::json(400, QJsonObject{{"__type", "NotAuthorizedException"}}));
}

// Sign-ins succeed again.
inline void scriptAcceptedSignIn(FakeHttpServer& server)
{
    server.on(isInitiateAuth(),
              ScriptedReply::json(200, QJsonObject{{"AuthenticationResult",
                                                    QJsonObject{{"AccessToken", "access-2"},
                                                                {"RefreshToken", "refresh-2"},
                                                                {"ExpiresIn", 3600}}}}));
}

} // namespace corvandle::test
