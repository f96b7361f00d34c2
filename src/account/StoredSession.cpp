#include "account/StoredSession.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QJsonObject>

#include <cmath>

namespace corvandle::account {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMSecs = 978'307'200'000;

// Absent and null both mean "none"; any other non-string fails the decode.
bool readOptionalString(const QJsonObject& object, const char* key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

double secondsSinceReferenceDate(const QDateTime& time)
{
    return static_cast<double>(time.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + std::llround(seconds * 1000.0), Qt::UTC);
}

QByteArray StoredSession::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("accessToken"), accessToken);
    if (refreshToken)
        object.insert(QStringLiteral("refreshToken"), *refreshToken);
    if (idToken)
        object.insert(QStringLiteral("idToken"), *idToken);
    object.insert(QStringLiteral("expiresAt"), secondsSinceReferenceDate(expiresAt));
    if (email)
        object.insert(QStringLiteral("email"), *email);
    object.insert(QStringLiteral("clientID"), clientID);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<StoredSession> StoredSession::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue accessToken = object.value(QLatin1String("accessToken"));
    const QJsonValue expiresAt = object.value(QLatin1String("expiresAt"));
    const QJsonValue clientID = object.value(QLatin1String("clientID"));
    if (!accessToken.isString() || !expiresAt.isDouble() || !clientID.isString())
        return std::nullopt;
    const double seconds = expiresAt.toDouble();
    // Beyond a few thousand years the date is garbage, and would overflow below.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e11)
        return std::nullopt;

    StoredSession session;
    session.accessToken = accessToken.toString();
    session.expiresAt = dateFromReferenceSeconds(seconds);
    session.clientID = clientID.toString();
    if (!readOptionalString(object, "refreshToken", session.refreshToken)
        || !readOptionalString(object, "idToken", session.idToken)
        || !readOptionalString(object, "email", session.email))
        return std::nullopt;
    return session;
}

} // namespace corvandle::account
