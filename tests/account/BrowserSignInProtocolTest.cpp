/*
 * Tests the helpers of the browser sign-in protocol with fixed inputs and exact expected results.
 * The helpers build the Apple and Google authorization URLs, read parameters back from a
 * callback's fragment or query, form-encode a token request body and serialize the federated
 * challenge answer. The tests pin down the order of query items, the escaping of delimiters inside
 * values, and what happens with empty, repeated, valueless or undecodable items.
 */
#include "account/BrowserSignInProtocol.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace corvandle::account;

namespace {

// Collects the query item names in the order they appear, with one entry for each occurrence, so a
// test can check both the set of names and their sequence.
QStringList queryNames(const QUrl& url)
{
    QStringList names;
    for (const auto& [name, value] : QUrlQuery(url).queryItems())
        names.append(name);
    return names;
}

QString queryValue(const QUrl& url, const char* name)
{
    // FullyDecoded resolves percent-escapes, so each value is compared with the plain text the
    // caller passed in, not with its encoded form.
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

} // namespace

TEST(BrowserSignInProtocol, AppleAuthorizationURLCarriesItsSixItemsInOrder)
{
    const QUrl url = appleAuthorizationURL(QUrl(QStringLiteral("https://appleid.example/auth/authorize")),
                                           QUrl(QStringLiteral("https://web.example/login/")),
                                           QStringLiteral("n0nce"), QStringLiteral("mac_s-t_a"));
    // The whole URL is compared as one FullyEncoded string, which fixes the order of all six items
    // and shows that the redirect URI's colon and slashes stay unescaped. client_id is not an
    // argument of the call, so the builder supplies it.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              QStringLiteral("https://appleid.example/auth/authorize?client_id=com.quenlarvane.app.account"
                             "&redirect_uri=https://web.example/login/&response_type=id_token"
                             "&response_mode=fragment&nonce=n0nce&state=mac_s-t_a"));
}

TEST(BrowserSignInProtocol, GoogleAuthorizationURLCarriesItsNineItemsInOrder)
{
    // googleRedirectURI appends ':/oauth2redirect' to the scheme it is given, as the redirect_uri
    // check below shows.
    const QUrl url = googleAuthorizationURL(QUrl(QStringLiteral("https://accounts.example/o/oauth2/v2/auth")),
                                            QStringLiteral("123-abc.apps.example.com"),
                                            googleRedirectURI(QStringLiteral("com.example.apps.123-abc")),
                                            QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("c_h-a"));
    // The names are compared as an ordered list, so reordering them in the builder fails here even
    // if every value stays right.
    EXPECT_EQ(queryNames(url),
              (QStringList{"client_id", "redirect_uri", "response_type", "scope", "nonce", "state",
                           "code_challenge", "code_challenge_method", "prompt"}));
    EXPECT_EQ(queryValue(url, "redirect_uri"), QStringLiteral("com.example.apps.123-abc:/oauth2redirect"));
    EXPECT_EQ(queryValue(url, "scope"), QStringLiteral("openid email profile"));
    EXPECT_EQ(queryValue(url, "code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(queryValue(url, "prompt"), QStringLiteral("select_account"));
    // The encoded form must carry %20 for the scope's spaces, not '+'.
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("scope=openid%20email%20profile")));
}

// The redirect URI holds '?', '&' and '=', and the nonce holds '+' and '#'. Both must be escaped
// so that the URL still parses into its own items.
TEST(BrowserSignInProtocol, QueryDelimitersInsideAValueStayInsideIt)
{
    const QUrl url = appleAuthorizationURL(QUrl(QStringLiteral("https://appleid.example/auth/authorize")),
                                           QUrl(QStringLiteral("https://web.example/login/?a=1&b=2")),
                                           QStringLiteral("n+1#x"), QStringLiteral("s"));
    // Exactly six names means that no '&' or '=' inside a value was read as a separator.
    EXPECT_EQ(queryNames(url).size(), 6);
    EXPECT_EQ(queryValue(url, "redirect_uri"), QStringLiteral("https://web.example/login/?a=1&b=2"));
    EXPECT_EQ(queryValue(url, "nonce"), QStringLiteral("n+1#x"));
    // No bare '+' may survive in the encoded URL, so the nonce's '+' must leave the builder
    // escaped.
    EXPECT_FALSE(url.toString(QUrl::FullyEncoded).contains(u'+'));
}

TEST(BrowserSignInProtocol, AppleFragmentParameters)
{
    struct Case {
        const char* name;
        const char* callback;
        QHash<QString, QString> expected;
    };
    // Traced: '#state=one&state=two' yields only state=two because the later item overwrites the
    // earlier one. 'st%2561te=x%2520y' is percent-decoded twice in all, giving 'state' and 'x y'.
    // '%25zz' becomes '%zz', which cannot be decoded again, so it is kept as it is.
    const Case cases[] = {
        {"plain", "corvandlemac://auth#id_token=a.b.c&state=mac_1",
         {{"id_token", "a.b.c"}, {"state", "mac_1"}}},
        {"repeated key keeps the later value", "corvandlemac://auth#state=one&state=two", {{"state", "two"}}},
        {"empty value skipped", "corvandlemac://auth#id_token=&state=s", {{"state", "s"}}},
        {"no equals or empty key skipped", "corvandlemac://auth#lonely&=v&state=s", {{"state", "s"}}},
        {"value keeps everything after the first equals", "corvandlemac://auth#id_token=a=b==c",
         {{"id_token", "a=b==c"}}},
        {"empty pieces dropped", "corvandlemac://auth#&&state=s&&", {{"state", "s"}}},
        {"keys and values percent-decoded", "corvandlemac://auth#st%2561te=x%2520y", {{"state", "x y"}}},
        {"undecodable value used as it is", "corvandlemac://auth#error=100%25&state=%25zz",
         {{"error", "100%"}, {"state", "%zz"}}},
        {"value that is not UTF-8 used as it is", "corvandlemac://auth#state=%25ff", {{"state", "%ff"}}},
        {"no fragment", "corvandlemac://auth?state=s", {}},
        {"parameters only in the query do not count", "corvandlemac://auth?id_token=t#", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(appleCallbackParameters(QUrl(QString::fromUtf8(c.callback))), c.expected) << c.name;
}

TEST(BrowserSignInProtocol, GoogleCallbackQueryItems)
{
    // This query repeats state, holds a bare 'error' with no '=', has a '+' in code and ends in a
    // fragment that is not part of the items.
    const auto items = callbackQueryItems(QUrl(QStringLiteral(
        "com.example.apps.1:/oauth2redirect?state=first&code=4%2F0Ab+c&state=second&error&scope=a%20b#frag")));
    ASSERT_TRUE(items.has_value());
    // firstQueryValue returns the earliest occurrence, so 'first' wins over 'second'. The fragment
    // parser above does the opposite and keeps the later value.
    EXPECT_EQ(firstQueryValue(*items, QStringLiteral("state")), QStringLiteral("first"));
    // "+" is no space in a URL query.
    EXPECT_EQ(firstQueryValue(*items, QStringLiteral("code")), QStringLiteral("4/0Ab+c"));
    EXPECT_EQ(firstQueryValue(*items, QStringLiteral("scope")), QStringLiteral("a b"));
    // A key with no '=' gives nullopt, the same as an absent key, while 'error=' below gives an
    // empty string that is present.
    EXPECT_EQ(firstQueryValue(*items, QStringLiteral("error")), std::nullopt);
    EXPECT_EQ(firstQueryValue(*items, QStringLiteral("missing")), std::nullopt);

    const auto emptyError = callbackQueryItems(QUrl(QStringLiteral("x:/r?error=&code=c")));
    EXPECT_EQ(firstQueryValue(*emptyError, QStringLiteral("error")), QString());

    // An empty URL has no query at all, so the helper returns nullopt rather than an empty list.
    EXPECT_FALSE(callbackQueryItems(QUrl()).has_value());
}

TEST(BrowserSignInProtocol, FormBodyEncodesEveryNameAndValue)
{
    // Names and values are escaped alike: '/', ':', '+', '&', '=' and space (as %20) are all
    // encoded, and only the unreserved '-._~' pass through unchanged.
    EXPECT_EQ(formURLEncoded({{QStringLiteral("code"), QStringLiteral("4/0A+b c&d=e")},
                              {QStringLiteral("redirect_uri"), QStringLiteral("com.example:/oauth2redirect")},
                              {QStringLiteral("odd name"), QStringLiteral("-._~")}}),
              QByteArray("code=4%2F0A%2Bb%20c%26d%3De&redirect_uri=com.example%3A%2Foauth2redirect"
                         "&odd%20name=-._~"));
}

TEST(BrowserSignInProtocol, ChallengeAnswerIsCompactWithSortedKeys)
{
    // The answer is compact JSON with its keys in sorted order and the quote in the nonce escaped,
    // so the exact bytes can be compared. BrowserSignInTest expects the same shape as the
    // challenge ANSWER.
    EXPECT_EQ(federatedChallengeAnswer(QStringLiteral("h.p.s"), QStringLiteral("google"), QStringLiteral("r\"n")),
              QByteArray(R"({"identityToken":"h.p.s","provider":"google","rawNonce":"r\"n"})"));
}
