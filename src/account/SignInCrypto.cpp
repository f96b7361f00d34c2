/*
 * Pure helpers for the sign-in flows: base64url encoding underlies both the random strings and the
 * PKCE challenge, SHA-256 gives hex digests, and the JWT decoder turns a token's middle piece back
 * into a JSON object. None of them keeps state between calls.
 */
#include "account/SignInCrypto.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QStringList>

#include <vector>

namespace corvandle::account {

QString base64URL(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QString> randomURLSafeString(SecureRandom& random, int byteCount)
{
    // A negative count cannot size the buffer; a count of zero gives an empty string.
    if (byteCount < 0)
        return std::nullopt;
    std::vector<std::byte> buffer(static_cast<std::size_t>(byteCount));
    if (!random.fill(buffer))
        return std::nullopt;
    // Only a full buffer reaches this point, since fill() either filled every byte or returned
    // false above.
    return base64URL(QByteArray(reinterpret_cast<const char*>(buffer.data()), byteCount));
}

QString sha256HexString(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString pkceCodeChallenge(const QString& codeVerifier)
{
    return base64URL(QCryptographicHash::hash(codeVerifier.toUtf8(), QCryptographicHash::Sha256));
}

QJsonObject decodeJWTPayload(const QString& token)
{
    const QStringList pieces = token.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return {};

    // The payload is the second dot-separated piece. Its base64url form is turned back into
    // standard base64 and padded to a multiple of four, so 22 characters get two '='.
    QString payload = pieces.at(1);
    payload.replace(u'-', u'+').replace(u'_', u'/');
    while (payload.size() % 4 != 0)
        payload.append(u'=');

    // Strict: a character outside the base64 alphabet (or non-Latin-1 text, which
    // toLatin1 would turn into '?') fails instead of being skipped.
    for (const QChar c : payload) {
        if (c.unicode() > 0x7f)
            return {};
    }
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

} // namespace corvandle::account
