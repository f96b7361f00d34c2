/*
 * Plays Google's token endpoint and the pool's custom sign-in on a FakeHttpServer. The constructor
 * registers two handlers: POSTs to kTokenPath go to answerToken, and any request whose
 * X-Amz-Target header starts with the service prefix goes to answerPool. issueGoogleCode stores an
 * IssuedCode under the code it hands out, and answerToken removes that entry on its first lookup.
 * Pool users live in m_poolUsers: SignUp and addPoolUser fill it, and InitiateAuth and
 * RespondToAuthChallenge check it. poolOperations and tokenRequests read the server's recorded
 * requests rather than state kept here.
 */
#include "support/FakeFederatedProvider.h"

#include "account/SignInCrypto.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace corvandle::test {

namespace {

// Matched at the start of X-Amz-Target, then cut off to leave the operation name, such as
// "SignUp".
constexpr const char* kTargetPrefix = "AWSCognitoIdentityProviderService.";

// A 400 with a JSON "message" and an x-amzn-ErrorType header that ends the type with a colon.
ScriptedReply poolError(const char* type, const QString& message)
{
    return ScriptedReply::json(400, QJsonObject{{QStringLiteral("message"), message}})
        .withHeader("x-amzn-ErrorType", QByteArray(type) + ":");
}

// A 400 whose JSON carries "error" and "error_description", as OAuth error replies do.
ScriptedReply oauthError(const char* error, const char* description)
{
    return ScriptedReply::json(400, QJsonObject{{QStringLiteral("error"), QString::fromLatin1(error)},
                                                {QStringLiteral("error_description"),
                                                 QString::fromLatin1(description)}});
}

// As a form decoder reads it: "+" is a space, then percent-decoding.
QHash<QString, QString> formFields(const QByteArray& body)
{
    QHash<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            continue;
        auto decode = [](QByteArray text) {
            return QUrl::fromPercentEncoding(text.replace('+', ' '));
        };
        fields.insert(decode(pair.left(equals)), decode(pair.mid(equals + 1)));
    }
    return fields;
}

} // namespace

FakeFederatedProvider::FakeFederatedProvider(FakeHttpServer& server, QString federatedClientID)
    : m_server(server), m_clientID(std::move(federatedClientID))
{
    // Both handlers capture this, so the provider has to outlive any request the server answers.
    m_server.onRequest(FakeHttpServer::route("POST", kTokenPath),
                       [this](const RecordedRequest& request) { return answerToken(request); });
    m_server.onRequest(
        [](const RecordedRequest& request) {
            // A request without the header reads as empty and does not match.
            return request.header("X-Amz-Target").value_or(QByteArray()).startsWith(kTargetPrefix);
        },
        [this](const RecordedRequest& request) { return answerPool(request); });
}

QString FakeFederatedProvider::makeIdToken(const QJsonObject& claims)
{
    // The payload is the compact JSON of the claims in base64url. The third segment is fixed
    // rather than computed from the first two, so the token carries no real signature.
    const QByteArray header = R"({"alg":"RS256","kid":"test"})";
    return account::base64URL(header) + u'.'
        + account::base64URL(QJsonDocument(claims).toJson(QJsonDocument::Compact))
        + QStringLiteral(".c2lnbmF0dXJl");
}

QString FakeFederatedProvider::issueGoogleCode(const QUrl& authorizationPage, const QString& idToken)
{
    const QUrlQuery query(authorizationPage);
    // The '+' in the code means a client that sends it unencoded in the form body arrives as a
    // space, which misses the lookup in answerToken.
    const QString code = QStringLiteral("4/0A+code/%1").arg(m_codes.size() + 1);
    // The values are stored fully decoded because answerToken compares them with form fields that
    // formFields has also decoded.
    m_codes.insert(code, {idToken, query.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded),
                          query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                          query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded)});
    return code;
}

QStringList FakeFederatedProvider::poolOperations() const
{
    QStringList operations;
    // This covers every recorded request, in arrival order, including requests answered by routes
    // a test added later.
    for (const RecordedRequest& request : m_server.requests()) {
        const QByteArray target = request.header("X-Amz-Target").value_or(QByteArray());
        if (target.startsWith(kTargetPrefix))
            operations.append(QString::fromLatin1(target.mid(qstrlen(kTargetPrefix))));
    }
    return operations;
}

QList<RecordedRequest> FakeFederatedProvider::tokenRequests() const
{
    return m_server.requestsMatching(FakeHttpServer::route("POST", kTokenPath));
}

ScriptedReply FakeFederatedProvider::answerToken(const RecordedRequest& request)
{
    // The header has to match exactly, so "application/x-www-form-urlencoded; charset=UTF-8" is
    // rejected.
    if (request.header("Content-Type") != QByteArray("application/x-www-form-urlencoded"))
        return oauthError("invalid_request", "form body expected");
    const QHash<QString, QString> form = formFields(request.body);
    if (form.value(QStringLiteral("grant_type")) != QLatin1String("authorization_code"))
        return oauthError("unsupported_grant_type", "grant_type must be authorization_code");
    // A code is good for one exchange.
    const auto issued = m_codes.constFind(form.value(QStringLiteral("code")));
    if (issued == m_codes.constEnd())
        return oauthError("invalid_grant", "Malformed auth code.");
    const IssuedCode code = *issued;
    // The code is erased before the client, redirect URI and verifier are checked, so a failed
    // exchange still uses up the code.
    m_codes.erase(issued);
    if (form.value(QStringLiteral("client_id")) != code.clientID)
        return oauthError("invalid_client", "The OAuth client was not found.");
    if (form.value(QStringLiteral("redirect_uri")) != code.redirectURI)
        return oauthError("redirect_uri_mismatch", "Bad Request");
    // The verifier's PKCE challenge has to equal the challenge the authorization page carried.
    if (account::pkceCodeChallenge(form.value(QStringLiteral("code_verifier"))) != code.codeChallenge)
        return oauthError("invalid_grant", "Invalid code verifier.");
    return ScriptedReply::json(200, QJsonObject{{QStringLiteral("id_token"), code.idToken},
                                                {QStringLiteral("access_token"), QStringLiteral("ya29.g")},
                                                {QStringLiteral("token_type"), QStringLiteral("Bearer")}});
}

ScriptedReply FakeFederatedProvider::answerPool(const RecordedRequest& request)
{
    // The route's predicate lets through only requests that carry this header, so it holds a value
    // here.
    const QByteArray operation = request.header("X-Amz-Target")->mid(qstrlen(kTargetPrefix));
    const QJsonObject body = request.json();
    // The client is checked before the operation, so a wrong ClientId gets
    // ResourceNotFoundException even for an unknown operation.
    if (body.value(QStringLiteral("ClientId")).toString() != m_clientID)
        return poolError("ResourceNotFoundException", QStringLiteral("User pool client does not exist."));

    // The flow is checked before the user. Session numbers count every successful InitiateAuth,
    // starting at 1.
    if (operation == "InitiateAuth") {
        const QString username =
            body.value(QStringLiteral("AuthParameters")).toObject().value(QStringLiteral("USERNAME")).toString();
        if (body.value(QStringLiteral("AuthFlow")).toString() != QLatin1String("CUSTOM_AUTH"))
            return poolError("InvalidParameterException", QStringLiteral("Unsupported auth flow."));
        if (!m_poolUsers.contains(username))
            return poolError("UserNotFoundException", QStringLiteral("User does not exist."));
        return ScriptedReply::json(
            200, QJsonObject{{QStringLiteral("ChallengeName"), QStringLiteral("CUSTOM_CHALLENGE")},
                             {QStringLiteral("Session"), QStringLiteral("pool-session-%1").arg(++m_sessions)},
                             {QStringLiteral("ChallengeParameters"),
                              QJsonObject{{QStringLiteral("USERNAME"), username}}}});
    }
    if (operation == "SignUp") {
        const QString username = body.value(QStringLiteral("Username")).toString();
        // The password is recorded before the duplicate check, so a rejected sign-up still shows
        // up in signUpPasswords.
        m_signUpPasswords.append(body.value(QStringLiteral("Password")).toString());
        if (m_poolUsers.contains(username))
            return poolError("UsernameExistsException", QStringLiteral("User already exists"));
        // A new user is confirmed at once, and each sign-up reports the same UserSub.
        m_poolUsers.insert(username);
        return ScriptedReply::json(200, QJsonObject{{QStringLiteral("UserConfirmed"), true},
                                                    {QStringLiteral("UserSub"), QStringLiteral("pool-sub")}});
    }
    if (operation == "RespondToAuthChallenge") {
        const QJsonObject responses = body.value(QStringLiteral("ChallengeResponses")).toObject();
        const QString username = responses.value(QStringLiteral("USERNAME")).toString();
        // ANSWER is a JSON string carrying provider, identityToken and rawNonce.
        const QJsonObject answer =
            QJsonDocument::fromJson(responses.value(QStringLiteral("ANSWER")).toString().toUtf8()).object();
        const QJsonObject claims =
            account::decodeJWTPayload(answer.value(QStringLiteral("identityToken")).toString());
        // The user has to be the provider and the token's subject joined by a dot: provider
        // "google" with sub "42" expects "google.42".
        const QString expectedUser = answer.value(QStringLiteral("provider")).toString() + u'.'
            + claims.value(QStringLiteral("sub")).toString();
        const bool nonceMatches = account::sha256HexString(answer.value(QStringLiteral("rawNonce")).toString())
            == claims.value(QStringLiteral("nonce")).toString();
        // The session is checked only by its prefix, not against the numbers InitiateAuth handed
        // out. Every failure gives the same NotAuthorizedException.
        if (body.value(QStringLiteral("ChallengeName")).toString() != QLatin1String("CUSTOM_CHALLENGE")
            || !body.value(QStringLiteral("Session")).toString().startsWith(QLatin1String("pool-session-"))
            || username != expectedUser || !m_poolUsers.contains(username) || !nonceMatches)
            return poolError("NotAuthorizedException", QStringLiteral("Incorrect username or password."));
        return ScriptedReply::json(
            200, QJsonObject{{QStringLiteral("ChallengeParameters"), QJsonObject()},
                             {QStringLiteral("AuthenticationResult"),
                              QJsonObject{{QStringLiteral("AccessToken"), QString::fromLatin1(kAccessToken)},
                                          {QStringLiteral("RefreshToken"), QString::fromLatin1(kRefreshToken)},
                                          {QStringLiteral("IdToken"), QStringLiteral("pool-id-token")},
                                          {QStringLiteral("ExpiresIn"), 3600},
                                          {QStringLiteral("TokenType"), QStringLiteral("Bearer")}}}});
    }
    // Any other operation under the prefix lands here.
    return poolError("InvalidAction", QStringLiteral("Unknown operation."));
}

} // namespace corvandle::test
