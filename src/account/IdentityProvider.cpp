/*
 * Turns user-pool replies into results. identityProviderError maps a failed HTTP response to a
 * MacAuthError, using its error type or message. makeSession builds a StoredSession from a
 * successful reply's AuthenticationResult, computing the expiry from the caller's clock.
 */
#include "account/IdentityProvider.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace corvandle::account {

namespace {
constexpr double kDefaultLifetimeSeconds = 900;
// Keeps an absurd lifetime from overflowing the date arithmetic.
constexpr double kLongestLifetimeSeconds = 1e9;
}

MacAuthError identityProviderError(const HttpResponse& response)
{
    // The error type comes from the x-amzn-ErrorType header first; the body's __type is read only
    // when the header is absent or empty.
    QString type = QString::fromUtf8(response.header("x-amzn-ErrorType").value_or(QByteArray()));
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    const QJsonObject body = document.isObject() ? document.object() : QJsonObject();
    if (type.isEmpty()) {
        const QJsonValue bodyType = body.value(QLatin1String("__type"));
        if (bodyType.isString())
            type = bodyType.toString();
    }

    // Matched by substring, so a type with a prefix before it or a suffix after it still matches.
    if (type.contains(QLatin1String("NotAuthorizedException")) || type.contains(QLatin1String("UserNotFoundException")))
        return MacAuthError::invalidCredentials();
    if (type.contains(QLatin1String("UserNotConfirmedException")))
        return MacAuthError::serverError(
            QStringLiteral("该邮箱尚未完成验证，请先在 Corvandle App 或网页端完成邮箱验证。"));
    if (type.contains(QLatin1String("LimitExceededException"))
        || type.contains(QLatin1String("TooManyFailedAttemptsException")))
        return MacAuthError::serverError(QStringLiteral("尝试次数过多，请稍后再试。"));
    // Otherwise uses the body's own message, tried under both capitalisations, before falling back
    // to a generic text with the HTTP status.
    for (const char* key : {"message", "Message"}) {
        const QJsonValue message = body.value(QLatin1String(key));
        if (message.isString())
            return MacAuthError::serverError(message.toString());
    }
    return MacAuthError::serverError(QStringLiteral("登录失败（HTTP %1）").arg(response.status));
}

Expected<StoredSession, MacAuthError> makeSession(const QJsonObject& reply, const std::optional<QString>& email,
                                                  const QString& clientID,
                                                  const std::optional<QString>& fallbackRefreshToken,
                                                  const QDateTime& now)
{
    const QJsonValue challenge = reply.value(QLatin1String("ChallengeName"));
    // A pending challenge means no tokens were issued yet; only a non-empty name counts as one.
    if (challenge.isString() && !challenge.toString().isEmpty())
        return unexpected(MacAuthError::challengeUnsupported(challenge.toString()));

    const QJsonValue result = reply.value(QLatin1String("AuthenticationResult"));
    const QJsonValue accessToken = result.toObject().value(QLatin1String("AccessToken"));
    if (!result.isObject() || !accessToken.isString())
        return unexpected(MacAuthError::networkFailure(QStringLiteral("缺少访问令牌")));
    const QJsonObject tokens = result.toObject();

    double lifetime = kDefaultLifetimeSeconds;
    const QJsonValue expiresIn = tokens.value(QLatin1String("ExpiresIn"));
    // A missing, non-numeric or non-finite ExpiresIn keeps 900 seconds. For example, 3600 gives an
    // expiry one hour after now, and 1e12 is clamped to 1e9 seconds.
    if (expiresIn.isDouble() && std::isfinite(expiresIn.toDouble()))
        lifetime = std::clamp(expiresIn.toDouble(), -kLongestLifetimeSeconds, kLongestLifetimeSeconds);

    StoredSession session;
    session.accessToken = accessToken.toString();
    const QJsonValue refreshToken = tokens.value(QLatin1String("RefreshToken"));
    // A reply without a string RefreshToken keeps the fallback the caller passes.
    session.refreshToken = refreshToken.isString() ? std::optional<QString>(refreshToken.toString()) : fallbackRefreshToken;
    const QJsonValue idToken = tokens.value(QLatin1String("IdToken"));
    if (idToken.isString())
        session.idToken = idToken.toString();
    session.expiresAt = now.toUTC().addMSecs(std::llround(lifetime * 1000.0));
    session.email = email;
    session.clientID = clientID;
    return session;
}

} // namespace corvandle::account
