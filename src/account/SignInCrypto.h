#pragma once

// Encodings and digests of the browser and email sign-in flows. Pure functions,
// any thread.

#include "account/SecureRandom.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace corvandle::account {

// The user-facing text when the random generator fails.
inline constexpr const char16_t* kRandomFailureText = u"安全随机数生成失败";

// base64 (RFC 4648) with "+" -> "-", "/" -> "_" and no "=" padding.
QString base64URL(const QByteArray& bytes);

// `byteCount` secure random bytes as base64url: 32 bytes give 43 characters,
// 16 give 22, 24 give 32. Empty when the generator fails.
std::optional<QString> randomURLSafeString(SecureRandom& random, int byteCount);

// SHA-256 of the UTF-8 bytes, 64 lowercase hexadecimal digits.
QString sha256HexString(const QString& text);

// RFC 7636 S256: base64url of SHA-256 of the verifier's UTF-8 bytes (43 characters).
QString pkceCodeChallenge(const QString& codeVerifier);

// The claims of a JSON Web Token, unverified: the token itself is handed to the
// identity provider, which checks it. Any failure gives the empty object.
QJsonObject decodeJWTPayload(const QString& token);

} // namespace corvandle::account
