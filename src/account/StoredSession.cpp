/*
 * Converts a StoredSession to and from its JSON text, with the expiry kept as fractional seconds
 * since the reference date. fromJson hands the text to the strict decoder with StoredSession as
 * the target type. read() takes the fields from a reader, and toJson writes the same keys back.
 */
#include "account/StoredSession.h"

#include "common/StrictJson.h"

#include <QJsonDocument>

#include <cmath>

namespace corvandle::account {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMSecs = 978'307'200'000;
// Beyond a few thousand years a stored date is garbage, and would overflow.
constexpr double kLongestReferenceSeconds = 1e11;

} // namespace

double secondsSinceReferenceDate(const QDateTime& time)
{
    // The millisecond difference becomes seconds with a fraction: 1500 ms after the reference date
    // gives 1.5.
    return static_cast<double>(time.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Rounds to the nearest millisecond, so 1.0004 seconds becomes 1000 ms past the reference
    // date.
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + std::llround(seconds * 1000.0), Qt::UTC);
}

StoredSession StoredSession::read(JsonObjectReader& reader)
{
    StoredSession session;
    session.accessToken = reader.string(QStringLiteral("accessToken"));
    session.refreshToken = reader.optionalString(QStringLiteral("refreshToken"));
    session.idToken = reader.optionalString(QStringLiteral("idToken"));
    const double seconds = reader.number(QStringLiteral("expiresAt"));
    // The check uses the absolute value, so a date before the reference date is kept unless it
    // lies as far out.
    if (std::abs(seconds) > kLongestReferenceSeconds)
        reader.fail(QStringLiteral("expiresAt"), QStringLiteral("date out of range"));
    session.expiresAt = dateFromReferenceSeconds(seconds);
    session.email = reader.optionalString(QStringLiteral("email"));
    session.clientID = reader.string(QStringLiteral("clientID"));
    return session;
}

QByteArray StoredSession::toJson() const
{
    JsonObjectWriter writer;
    writer.string(QStringLiteral("accessToken"), accessToken);
    writer.optionalString(QStringLiteral("refreshToken"), refreshToken);
    writer.optionalString(QStringLiteral("idToken"), idToken);
    writer.number(QStringLiteral("expiresAt"), secondsSinceReferenceDate(expiresAt));
    writer.optionalString(QStringLiteral("email"), email);
    writer.string(QStringLiteral("clientID"), clientID);
    // A QJsonObject keeps its keys sorted, so the key order in the text does not follow the order
    // of the calls above.
    return QJsonDocument(writer.object()).toJson(QJsonDocument::Compact);
}

std::optional<StoredSession> StoredSession::fromJson(const QByteArray& json)
{
    auto session = decodeJsonText<StoredSession>(json);
    if (!session)
        return std::nullopt;
    return std::move(session).value();
}

} // namespace corvandle::account
