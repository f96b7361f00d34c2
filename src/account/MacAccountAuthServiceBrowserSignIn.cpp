// The Apple and Google browser sign-ins of MacAccountAuthService and the
// federated user-pool sign-in that both end with.

#include "account/MacAccountAuthService.h"

#include "account/AccountApi.h"
#include "account/BrowserSignInProtocol.h"
#include "account/IdentityProvider.h"
#include "account/SignInCrypto.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvandle::account {

namespace {

using namespace std::chrono_literals;

// Bounds only the Google code-for-token POST sent by exchangeGoogleCode.
constexpr auto kTokenExchangeTimeout = 60s;

// Wraps a MacAuthError as the AccountError that every flow step returns, so callers test a single
// error type.
AccountError failed(MacAuthError error)
{
    return AccountError(std::move(error));
}

// The service went away while the flow waited: it ends silently.
AccountError serviceGone()
{
    return failed(MacAuthError::cancelled());
}

// Used only by runBrowserSignIn's catch. It is a SystemError with a fixed text, so nothing from
// the thrown exception reaches the message shown.
AccountError unexpectedFailure()
{
    return SystemError{QStringLiteral("The operation couldn’t be completed.")};
}

// The "sub" claim when it is a non-empty string.
std::optional<QString> subjectClaim(const QJsonObject& claims)
{
    const QJsonValue sub = claims.value(QStringLiteral("sub"));
    if (!sub.isString() || sub.toString().isEmpty())
        return std::nullopt;
    return sub.toString();
}

// Unlike subjectClaim, an empty string passes through here. Only a missing or non-string "email"
// gives nullopt, and federatedSignIn accepts the email as optional.
std::optional<QString> emailClaim(const QJsonObject& claims)
{
    const QJsonValue email = claims.value(QStringLiteral("email"));
    if (!email.isString())
        return std::nullopt;
    return email.toString();
}

} // namespace

// A failure of the random source m_random becomes a networkFailure error, so the flows can return
// it unchanged. On success, the text for byteCount random bytes is returned.
Expected<QString, AccountError> MacAccountAuthService::randomURLSafeString(int byteCount)
{
    if (auto text = account::randomURLSafeString(m_random, byteCount))
        return *text;
    return unexpected(failed(MacAuthError::networkFailure(QString::fromUtf16(kRandomFailureText))));
}

// If the service ended while the browser session ran, the result is dropped as serviceGone.
// StartFailed gets its own text. Every other ending counts as cancelled, whose description is
// empty.
QCoro::Task<Expected<QUrl, AccountError>> MacAccountAuthService::runWebAuthSession(QUrl url, QString callbackScheme)
{
    const Lifetime::Watch alive = m_lifetime.watch();
    const WebAuthResult result = co_await m_webAuthSession->run(std::move(url), std::move(callbackScheme));
    if (alive.ended())
        co_return unexpected(serviceGone());
    if (result)
        co_return result.value();
    if (result.error() == WebAuthEnding::StartFailed)
        co_return unexpected(failed(MacAuthError::networkFailure(QStringLiteral("无法启动 Google 登录窗口。"))));
    co_return unexpected(failed(MacAuthError::cancelled()));
}

void MacAccountAuthService::cancelBrowserSignIn()
{
    m_webAuthSession->cancel();
}

bool MacAccountAuthService::isAwaitingBrowser() const
{
    return m_webAuthSession->isPending();
}

bool MacAccountAuthService::handleSignInCallback(const QUrl& callbackUrl)
{
    return m_webAuthSession->deliverCallback(callbackUrl);
}

// Both providers share runBrowserSignIn. The only difference is the member function it calls for
// the provider-specific steps.
QCoro::Task<> MacAccountAuthService::signInWithApple()
{
    return runBrowserSignIn(&MacAccountAuthService::appleSignInSession);
}

QCoro::Task<> MacAccountAuthService::signInWithGoogle()
{
    return runBrowserSignIn(&MacAccountAuthService::googleSignInSession);
}

QCoro::Task<> MacAccountAuthService::runBrowserSignIn(BrowserSignInSteps steps)
{
    // A false from beginSignIn ends the call at once, before any browser or network step.
    if (!beginSignIn())
        co_return;
    // Each later await checks this watch. If the service was destroyed meanwhile, the coroutine
    // returns without touching members or calling finishSignIn.
    const Lifetime::Watch alive = m_lifetime.watch();
    try {
        // Calls the chosen member, appleSignInSession or googleSignInSession. Its whole result, a
        // session or an error, goes to finishSignIn.
        auto outcome = co_await (this->*steps)();
        if (alive.ended())
            co_return;
        co_await finishSignIn(std::move(outcome));
    } catch (...) {
        // Nothing here is expected to throw; if something does, the flow still ends
        // signed out with a text instead of leaving the service busy.
        if (!alive.ended() && m_signInRunning) {
            // These calls are guarded by alive and m_signInRunning, so members are touched only
            // while the service exists and a sign-in still counts as running.
            resetAfterFailure(unexpectedFailure());
            endSignIn();
        }
    }
}

QCoro::Task<Expected<StoredSession, AccountError>> MacAccountAuthService::appleSignInSession()
{
    // Only the SHA-256 hex of the raw nonce goes in the authorization URL. The raw value goes
    // later to federatedSignIn, for the sign-up data and the challenge answer.
    const auto rawNonce = randomURLSafeString(32);
    if (!rawNonce)
        co_return unexpected(rawNonce.error());
    const auto stateRandom = randomURLSafeString(16);
    if (!stateRandom)
        co_return unexpected(stateRandom.error());
    // The state is "mac_" followed by the text for 16 random bytes. The callback must echo it
    // exactly, or the flow fails.
    const QString state = QStringLiteral("mac_") + stateRandom.value();

    const QUrl page = appleAuthorizationURL(m_settings.appleAuthorizationEndpoint, m_settings.webSignInPageURL(),
                                            sha256HexString(rawNonce.value()), state);
    const Lifetime::Watch alive = m_lifetime.watch();
    const auto callback = co_await runWebAuthSession(page, kAppleCallbackScheme);
    if (alive.ended())
        co_return unexpected(serviceGone());
    if (!callback)
        co_return unexpected(callback.error());

    // An "error" key wins over every other parameter. user_cancelled_authorize counts as
    // cancellation, so no text is shown; any other error text is shown after the fixed prefix.
    const QHash<QString, QString> parameters = appleCallbackParameters(callback.value());
    if (const auto error = parameters.constFind(QStringLiteral("error")); error != parameters.constEnd()) {
        if (*error == QLatin1String("user_cancelled_authorize"))
            co_return unexpected(failed(MacAuthError::cancelled()));
        co_return unexpected(failed(MacAuthError::serverError(QStringLiteral("Apple 登录失败：") + *error)));
    }
    const auto returnedState = parameters.constFind(QStringLiteral("state"));
    const QString idToken = parameters.value(QStringLiteral("id_token"));
    // Fails on a missing or different state. It also fails on an absent id_token, because
    // QHash::value returns an empty string for a missing key and that is caught by isEmpty.
    if (returnedState == parameters.constEnd() || *returnedState != state || idToken.isEmpty())
        co_return unexpected(failed(MacAuthError::networkFailure(QStringLiteral("Apple 登录校验失败，请重试。"))));

    // The token is only decoded here, not checked, to read its subject and email. The whole token
    // is passed on to federatedSignIn.
    const QJsonObject claims = decodeJWTPayload(idToken);
    const auto subject = subjectClaim(claims);
    if (!subject)
        co_return unexpected(failed(MacAuthError::networkFailure(QStringLiteral("Apple 身份令牌缺少用户标识。"))));

    // federatedSignIn turns this into the username "apple." plus the subject.
    auto session = co_await federatedSignIn(QStringLiteral("apple"), *subject, idToken, rawNonce.value(),
                                            emailClaim(claims));
    if (alive.ended())
        co_return unexpected(serviceGone());
    co_return session;
}

QCoro::Task<Expected<StoredSession, AccountError>> MacAccountAuthService::googleSignInSession()
{
    // Three independent values are made. The nonce is hashed into the URL. The PKCE verifier's
    // challenge goes in the URL, while the verifier itself is sent only in the token exchange. The
    // state must come back unchanged.
    const auto rawNonce = randomURLSafeString(32);
    if (!rawNonce)
        co_return unexpected(rawNonce.error());
    const auto codeVerifier = randomURLSafeString(32);
    if (!codeVerifier)
        co_return unexpected(codeVerifier.error());
    const auto state = randomURLSafeString(16);
    if (!state)
        co_return unexpected(state.error());

    // exchangeGoogleCode rebuilds this same redirect URI from the same setting, so both requests
    // name one redirect.
    const QString redirectURI = googleRedirectURI(m_settings.googleCallbackScheme);
    const QUrl page = googleAuthorizationURL(m_settings.googleAuthorizationEndpoint, m_settings.googleClientID,
                                             redirectURI, sha256HexString(rawNonce.value()), state.value(),
                                             pkceCodeChallenge(codeVerifier.value()));
    const Lifetime::Watch alive = m_lifetime.watch();
    const auto callback = co_await runWebAuthSession(page, m_settings.googleCallbackScheme);
    if (alive.ended())
        co_return unexpected(serviceGone());
    if (!callback)
        co_return unexpected(callback.error());

    // A callback whose query cannot be parsed fails before any field is read. access_denied is
    // then treated as the user's cancellation.
    const auto items = callbackQueryItems(callback.value());
    if (!items)
        co_return unexpected(failed(MacAuthError::networkFailure(QStringLiteral("无法解析 Google 登录回调。"))));
    if (const auto error = firstQueryValue(*items, QStringLiteral("error"))) {
        if (*error == QLatin1String("access_denied"))
            co_return unexpected(failed(MacAuthError::cancelled()));
        co_return unexpected(failed(MacAuthError::serverError(QStringLiteral("Google 登录失败：") + *error)));
    }
    const auto returnedState = firstQueryValue(*items, QStringLiteral("state"));
    const auto code = firstQueryValue(*items, QStringLiteral("code"));
    // returnedState is optional, so a missing state compares unequal to state.value() and fails
    // here like a mismatch. The code must also be present and non-empty.
    if (returnedState != state.value() || !code || code->isEmpty())
        co_return unexpected(failed(MacAuthError::networkFailure(QStringLiteral("Google 登录校验失败，请重试。"))));

    // The callback carries only a code. The id_token comes from exchanging that code together with
    // the verifier.
    const auto idToken = co_await exchangeGoogleCode(*code, codeVerifier.value());
    if (alive.ended())
        co_return unexpected(serviceGone());
    if (!idToken)
        co_return unexpected(idToken.error());

    const QJsonObject claims = decodeJWTPayload(idToken.value());
    const auto subject = subjectClaim(claims);
    if (!subject)
        co_return unexpected(failed(MacAuthError::networkFailure(QStringLiteral("Google 身份令牌缺少用户标识。"))));

    auto session = co_await federatedSignIn(QStringLiteral("google"), *subject, idToken.value(),
                                            rawNonce.value(), emailClaim(claims));
    if (alive.ended())
        co_return unexpected(serviceGone());
    co_return session;
}

// Posts a form-encoded authorization_code grant. It returns the reply's id_token only when the
// reply is a success holding a JSON object with a non-empty string id_token.
QCoro::Task<Expected<QString, AccountError>> MacAccountAuthService::exchangeGoogleCode(QString code,
                                                                                       QString codeVerifier)
{
    HttpRequest request;
    request.method = "POST";
    request.url = m_settings.googleTokenEndpoint;
    request.timeout = kTokenExchangeTimeout;
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")});
    request.body = formURLEncoded({
        {QStringLiteral("client_id"), m_settings.googleClientID},
        {QStringLiteral("code"), code},
        {QStringLiteral("code_verifier"), codeVerifier},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("redirect_uri"), googleRedirectURI(m_settings.googleCallbackScheme)},
    });

    const Lifetime::Watch alive = m_lifetime.watch();
    const HttpResult sent = co_await m_http.send(std::move(request));
    if (alive.ended())
        co_return unexpected(serviceGone());
    // Transport failures become a SystemError carrying the transport message. Other send failures
    // and error statuses fall through to the server-error text below.
    if (!sent && sent.error().kind == HttpError::Kind::Transport)
        co_return unexpected(AccountError(SystemError{sent.error().message}));

    // body stays empty unless a reply arrived. A success reply without a usable id_token ends
    // below, like an error status does.
    QByteArray body;
    if (sent) {
        body = sent.value().body;
        if (sent.value().isSuccess()) {
            const QJsonDocument document = QJsonDocument::fromJson(body);
            const QJsonValue idToken = document.object().value(QStringLiteral("id_token"));
            if (document.isObject() && idToken.isString() && !idToken.toString().isEmpty())
                co_return idToken.toString();
        }
    }
    // A message that serverErrorMessage finds in the body replaces the fixed fallback. Either one
    // follows the Google failure prefix.
    const QString message = serverErrorMessage(body).value_or(QStringLiteral("无法换取 Google 身份令牌"));
    co_return unexpected(failed(MacAuthError::serverError(QStringLiteral("Google 登录失败：") + message)));
}

// Starts a CUSTOM_AUTH sign-in for the composed username, signing the user up first when the start
// is rejected as invalid credentials. It then answers one custom challenge with a value made from
// the identity token, provider and raw nonce, and builds a StoredSession from the reply.
QCoro::Task<Expected<StoredSession, AccountError>> MacAccountAuthService::federatedSignIn(
    QString provider, QString subject, QString identityToken, QString rawNonce, std::optional<QString> email)
{
    // Example: provider "google" with subject "123" gives "google.123", so the same subject from
    // two providers names two different users.
    const QString username = provider + u'.' + subject;
    const QString clientID = m_settings.federatedClientID;
    const QJsonObject clientMetadata{{QStringLiteral("locale"), localeIdentifier()}};
    const QJsonObject startBody{
        {QStringLiteral("AuthFlow"), QStringLiteral("CUSTOM_AUTH")},
        {QStringLiteral("ClientId"), clientID},
        {QStringLiteral("AuthParameters"), QJsonObject{{QStringLiteral("USERNAME"), username}}},
        {QStringLiteral("ClientMetadata"), clientMetadata},
    };

    const Lifetime::Watch alive = m_lifetime.watch();
    auto started = co_await cognitoRequest(QString::fromLatin1(cognito::kInitiateAuth), startBody);
    if (alive.ended())
        co_return unexpected(serviceGone());
    if (!started && started.error().is(MacAuthError::Kind::invalidCredentials)) {
        // The pool does not know this identity yet: sign it up once, with a
        // throwaway password the program never keeps, and start again.
        const auto passwordRandom = randomURLSafeString(24);
        if (!passwordRandom)
            co_return unexpected(passwordRandom.error());
        // The sign-up sends the identity token and raw nonce as ValidationData. The password is
        // the configured prefix plus 24 random bytes' text and is not stored anywhere here.
        const QJsonObject signUpBody{
            {QStringLiteral("ClientId"), clientID},
            {QStringLiteral("Username"), username},
            {QStringLiteral("Password"), m_settings.signUpPasswordPrefix + passwordRandom.value()},
            {QStringLiteral("UserAttributes"),
             QJsonArray{QJsonObject{{QStringLiteral("Name"), QStringLiteral("locale")},
                                    {QStringLiteral("Value"), localeIdentifier()}}}},
            {QStringLiteral("ValidationData"),
             QJsonArray{QJsonObject{{QStringLiteral("Name"), QStringLiteral("identityToken")},
                                    {QStringLiteral("Value"), identityToken}},
                        QJsonObject{{QStringLiteral("Name"), QStringLiteral("rawNonce")},
                                    {QStringLiteral("Value"), rawNonce}}}},
            {QStringLiteral("ClientMetadata"), clientMetadata},
        };
        const auto signedUp = co_await cognitoRequest(QString::fromLatin1(cognito::kSignUp), signUpBody);
        if (alive.ended())
            co_return unexpected(serviceGone());
        if (!signedUp)
            co_return unexpected(signedUp.error());
        // The start is retried only once. If the second start fails too, the check below returns
        // its error, invalidCredentials included.
        started = co_await cognitoRequest(QString::fromLatin1(cognito::kInitiateAuth), startBody);
        if (alive.ended())
            co_return unexpected(serviceGone());
    }
    if (!started)
        co_return unexpected(started.error());

    const QJsonObject& reply = started.value();
    const QJsonValue challengeName = reply.value(QStringLiteral("ChallengeName"));
    const QJsonValue session = reply.value(QStringLiteral("Session"));
    // Exactly one CUSTOM_CHALLENGE round is handled. Any other reply fails with this text,
    // including one that has a non-string Session or no challenge at all.
    if (!challengeName.isString() || challengeName.toString() != QLatin1String("CUSTOM_CHALLENGE")
        || !session.isString())
        co_return unexpected(
            failed(MacAuthError::networkFailure(QStringLiteral("认证服务未返回预期的安全质询。"))));

    // When the challenge parameters give USERNAME as a string, that name answers the challenge;
    // otherwise the composed username is used.
    QString challengeUsername = username;
    const QJsonValue challengeParameters = reply.value(QStringLiteral("ChallengeParameters"));
    if (const QJsonValue named = challengeParameters.toObject().value(QStringLiteral("USERNAME")); named.isString())
        challengeUsername = named.toString();

    const QJsonObject answerBody{
        {QStringLiteral("ChallengeName"), QStringLiteral("CUSTOM_CHALLENGE")},
        {QStringLiteral("ClientId"), clientID},
        {QStringLiteral("Session"), session.toString()},
        {QStringLiteral("ChallengeResponses"),
         QJsonObject{{QStringLiteral("USERNAME"), challengeUsername},
                     {QStringLiteral("ANSWER"),
                      QString::fromUtf8(federatedChallengeAnswer(identityToken, provider, rawNonce))}}},
        {QStringLiteral("ClientMetadata"), clientMetadata},
    };
    const auto answered =
        co_await cognitoRequest(QString::fromLatin1(cognito::kRespondToAuthChallenge), answerBody);
    if (alive.ended())
        co_return unexpected(serviceGone());
    if (!answered)
        co_return unexpected(answered.error());

    // makeSession builds the session from the answer reply, the email claim (possibly absent) and
    // the client ID. Its error is wrapped by failed, so it must be a MacAuthError.
    auto made = makeSession(answered.value(), email, clientID, std::nullopt);
    if (!made)
        co_return unexpected(failed(made.error()));
    co_return StoredSession(made.value());
}

} // namespace corvandle::account
