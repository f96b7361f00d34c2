#pragma once

// The far side of the Apple and Google sign-ins, played on a FakeHttpServer:
// Google's token endpoint (the code it issued, bound to the PKCE challenge and
// redirect URI of the authorization page) and the user pool's custom
// authentication (InitiateAuth with CUSTOM_AUTH, SignUp, RespondToAuthChallenge),
// which checks the challenge answer the way the pool's own check would: the
// token's subject must match the user and the SHA-256 of the raw nonce must be
// the token's "nonce" claim. Anything else answers like the real services do.
// Tests script odd replies by adding routes to the server afterwards (the latest
// matching route wins).

#include "support/FakeHttpServer.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>

namespace corvandle::test {

class FakeFederatedProvider {
public:
    static constexpr const char* kTokenPath = "/token";

    explicit FakeFederatedProvider(FakeHttpServer& server, QString federatedClientID);

    // An unsigned JSON Web Token carrying `claims`.
    static QString makeIdToken(const QJsonObject& claims);

    // What the Google page does once the user has chosen an account: remembers
    // the page's client, redirect URI and code challenge and hands out a code that
    // the token endpoint exchanges for `idToken`.
    QString issueGoogleCode(const QUrl& authorizationPage, const QString& idToken);

    void addPoolUser(const QString& username) { m_poolUsers.insert(username); }
    bool hasPoolUser(const QString& username) const { return m_poolUsers.contains(username); }
    // Passwords of the sign-ups received, in order.
    const QStringList& signUpPasswords() const { return m_signUpPasswords; }

    // The "X-Amz-Target" operations received, short names in order
    // ("InitiateAuth", "SignUp", ...).
    QStringList poolOperations() const;
    QList<RecordedRequest> tokenRequests() const;

    // Tokens of the sessions the pool has issued.
    static constexpr const char* kAccessToken = "pool-access-token";
    static constexpr const char* kRefreshToken = "pool-refresh-token";

private:
    struct IssuedCode {
        QString idToken;
        QString clientID;
        QString redirectURI;
        QString codeChallenge;
    };

    ScriptedReply answerToken(const RecordedRequest& request);
    ScriptedReply answerPool(const RecordedRequest& request);

    FakeHttpServer& m_server;
    QString m_clientID;
    QHash<QString, IssuedCode> m_codes;
    QSet<QString> m_poolUsers;
    QStringList m_signUpPasswords;
    int m_sessions = 0;
};

} // namespace corvandle::test
