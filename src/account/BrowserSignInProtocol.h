#pragma once

// The messages of the Apple and Google browser sign-ins and of the federated
// user-pool sign-in that follows them. Pure functions, any thread.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvandle::account {

inline const QString kAppleClientID = QStringLiteral("com.quenlarvane.app.account");
inline const QString kAppleCallbackScheme = QStringLiteral("corvandlemac");

// Apple's authorization page with client_id, redirect_uri, response_type,
// response_mode, nonce and state, in that order.
QUrl appleAuthorizationURL(const QUrl& endpoint, const QUrl& redirectURI, const QString& nonce,
                           const QString& state);

// The parameters in the callback URL's fragment: pieces split at "&", each at its
// first "=", key and value percent-decoded (undecoded where that fails); pieces
// without a key or a value are skipped and a repeated key keeps its last value.
QHash<QString, QString> appleCallbackParameters(const QUrl& callback);

// Google's redirect URI for an installed application: "<scheme>:/oauth2redirect".
QString googleRedirectURI(const QString& callbackScheme);

// Google's authorization page with client_id, redirect_uri, response_type, scope,
// nonce, state, code_challenge, code_challenge_method and prompt, in that order.
QUrl googleAuthorizationURL(const QUrl& endpoint, const QString& clientID, const QString& redirectURI,
                            const QString& nonce, const QString& state, const QString& codeChallenge);

// One item of a URL query; `value` is absent for an item without "=".
struct QueryItem {
    QString name;
    std::optional<QString> value;
};

// The items of the callback URL's query, names and values percent-decoded; empty
// when the URL cannot be read.
std::optional<QList<QueryItem>> callbackQueryItems(const QUrl& callback);

// The value of the first item with this name; absent when there is no such item
// or it has no value.
std::optional<QString> firstQueryValue(const QList<QueryItem>& items, const QString& name);

// An application/x-www-form-urlencoded body with every name and value
// percent-encoded, so that "+" in a value never reads as a space.
QByteArray formURLEncoded(const QList<QPair<QString, QString>>& pairs);

// The answer to the user pool's custom challenge: compact JSON, keys sorted
// (identityToken, provider, rawNonce).
QByteArray federatedChallengeAnswer(const QString& identityToken, const QString& provider,
                                    const QString& rawNonce);

} // namespace corvandle::account
