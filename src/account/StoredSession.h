#pragma once

// The signed-in session as kept in memory and in the keychain item. The item's
// JSON form stays readable across versions: keys as below, absent optionals
// left out (never null), `expiresAt` as seconds with fraction since
// 2001-01-01 00:00:00 UTC.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace corvandle {
class JsonObjectReader;
}

namespace corvandle::account {

struct StoredSession {
    QString accessToken;
    std::optional<QString> refreshToken;
    std::optional<QString> idToken;
    QDateTime expiresAt; // UTC
    std::optional<QString> email;
    QString clientID;

    // Compact JSON, UTF-8.
    QByteArray toJson() const;
    // Requires "accessToken" (string), "expiresAt" (number) and "clientID"
    // (string); optional keys may be absent or null. Any value of the wrong type
    // fails the whole decode. Unknown keys are ignored.
    static std::optional<StoredSession> fromJson(const QByteArray& json);
    static StoredSession read(JsonObjectReader& reader);

    friend bool operator==(const StoredSession&, const StoredSession&) = default;
};

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of the stored form.
double secondsSinceReferenceDate(const QDateTime& time);
QDateTime dateFromReferenceSeconds(double seconds);

} // namespace corvandle::account
