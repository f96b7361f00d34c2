/*
 * Builds the sign-in URLs for the Apple and Google browser flows and reads back what a browser
 * redirect carries. withQuery percent-encodes every parameter into an endpoint's query.
 * appleCallbackParameters splits the fragment of an Apple redirect, and callbackQueryItems splits
 * a callback's query; both decode pieces with percentDecoded and keep a piece raw when it does not
 * decode. formURLEncoded and federatedChallengeAnswer build the request bodies that follow, a form
 * body and a compact JSON answer.
 */
#include "account/BrowserSignInProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrlQuery>

namespace corvandle::account {

namespace {

// Letters, digits and "-._~" are never encoded by toPercentEncoding; these characters are left as
// they are too.
constexpr const char* kQueryKeeps = "!$'()*,;:@/?";

QUrl withQuery(const QUrl& endpoint, const QList<QPair<QString, QString>>& items)
{
    QUrlQuery query;
    for (const auto& [name, value] : items) {
        // Everything a query allows stays as it is, except the delimiters "&", "=",
        // "#" and "+" (a space to form decoders), which could cut or change a value.
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name, kQueryKeeps)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value, kQueryKeeps)));
    }
    QUrl url = endpoint;
    // Set as already-encoded text, so the escapes made above are not encoded a second time.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// Splits at `separator`, leaving out empty pieces, into at most `maxSplits` + 1
// pieces; an empty piece does not count as a split.
QStringList splitOmittingEmpty(const QString& text, QChar separator, int maxSplits)
{
    // With maxSplits 1, "key==v" gives ["key", "=v"] and "=x=y" gives ["x", "y"]; -1 never equals
    // a size, so it means no limit.
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != separator)
            continue;
        const bool appended = i > start;
        if (appended)
            pieces.append(text.mid(start, i - start));
        start = i + 1;
        if (appended && pieces.size() == maxSplits)
            break;
    }
    // A trailing piece is added only when not empty, so "a&" gives ["a"].
    if (start < text.size())
        pieces.append(text.mid(start));
    return pieces;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decodes; absent when a "%" is not followed by two hexadecimal digits or
// the bytes are not UTF-8.
std::optional<QString> percentDecoded(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%') {
            bytes.append(utf8.at(i));
            continue;
        }
        // A "%" needs two more characters: "%4" at the end fails.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = hexDigit(utf8.at(i + 1));
        const int low = hexDigit(utf8.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%C3" gives the byte 12 × 16 + 3 = 195.
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // A stateless decoder keeps nothing between calls, so a truncated sequence such as a lone
    // "%C3" sets hasError instead of waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

// The id token is asked for in the fragment, which is why appleCallbackParameters reads the
// fragment and not the query.
QUrl appleAuthorizationURL(const QUrl& endpoint, const QUrl& redirectURI, const QString& nonce,
                           const QString& state)
{
    return withQuery(endpoint, {
        {QStringLiteral("client_id"), kAppleClientID},
        {QStringLiteral("redirect_uri"), redirectURI.toString(QUrl::FullyEncoded)},
        {QStringLiteral("response_type"), QStringLiteral("id_token")},
        {QStringLiteral("response_mode"), QStringLiteral("fragment")},
        {QStringLiteral("nonce"), nonce},
        {QStringLiteral("state"), state},
    });
}

QHash<QString, QString> appleCallbackParameters(const QUrl& callback)
{
    QHash<QString, QString> parameters;
    // An invalid URL or one without a fragment gives an empty map.
    if (!callback.isValid() || !callback.hasFragment())
        return parameters;
    const QString fragment = callback.fragment(QUrl::FullyDecoded);
    for (const QString& piece : splitOmittingEmpty(fragment, u'&', -1)) {
        // Only the first "=" splits, so "state=a=b" gives key "state" and value "a=b". "code=" and
        // "flag" yield one piece and are skipped.
        const QStringList parts = splitOmittingEmpty(piece, u'=', 1);
        if (parts.size() != 2)
            continue;
        const QString key = percentDecoded(parts.at(0)).value_or(parts.at(0));
        const QString value = percentDecoded(parts.at(1)).value_or(parts.at(1));
        // For a repeated key the later value replaces the earlier one.
        parameters.insert(key, value);
    }
    return parameters;
}

// A scheme "myapp" gives "myapp:/oauth2redirect".
QString googleRedirectURI(const QString& callbackScheme)
{
    return callbackScheme + QStringLiteral(":/oauth2redirect");
}

// An authorization-code request with an S256 code challenge; prompt=select_account asks the user
// to pick an account.
QUrl googleAuthorizationURL(const QUrl& endpoint, const QString& clientID, const QString& redirectURI,
                            const QString& nonce, const QString& state, const QString& codeChallenge)
{
    return withQuery(endpoint, {
        {QStringLiteral("client_id"), clientID},
        {QStringLiteral("redirect_uri"), redirectURI},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("openid email profile")},
        {QStringLiteral("nonce"), nonce},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), codeChallenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
    });
}

// Absent only for an invalid URL; a valid URL without a query gives an empty list. Items keep
// their order and duplicates.
std::optional<QList<QueryItem>> callbackQueryItems(const QUrl& callback)
{
    if (!callback.isValid())
        return std::nullopt;
    QList<QueryItem> items;
    if (!callback.hasQuery())
        return items;
    const QString query = callback.query(QUrl::FullyEncoded);
    // Empty pieces are kept: "a&&b" yields an item with an empty name. A piece without "=" leaves
    // the value default-constructed.
    for (const QString& piece : query.split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        QueryItem item;
        const QString rawName = equals < 0 ? piece : piece.left(equals);
        item.name = percentDecoded(rawName).value_or(rawName);
        if (equals >= 0) {
            const QString rawValue = piece.mid(equals + 1);
            item.value = percentDecoded(rawValue).value_or(rawValue);
        }
        items.append(item);
    }
    return items;
}

// The first item with the name wins; absent when no item has it.
std::optional<QString> firstQueryValue(const QList<QueryItem>& items, const QString& name)
{
    for (const QueryItem& item : items) {
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

QByteArray formURLEncoded(const QList<QPair<QString, QString>>& pairs)
{
    QByteArray body;
    for (const auto& [name, value] : pairs) {
        if (!body.isEmpty())
            body += '&';
        // Only unreserved characters stay unencoded: ("a b", "x&y") becomes "a%20b=x%26y".
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QByteArray federatedChallengeAnswer(const QString& identityToken, const QString& provider,
                                    const QString& rawNonce)
{
    // QJsonObject keeps its keys sorted, which gives the order the pool expects.
    const QJsonObject answer{
        {QStringLiteral("identityToken"), identityToken},
        {QStringLiteral("provider"), provider},
        {QStringLiteral("rawNonce"), rawNonce},
    };
    // Compact output has no whitespace between keys and values.
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

} // namespace corvandle::account
