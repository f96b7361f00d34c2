// Pure pieces of the account subsystem: error texts, the stored session's JSON,
// the identity provider's error mapping and session building, the service
// API's decoding and error-text rule, the email username.

#include "account/AccountApi.h"
#include "account/IdentityProvider.h"
#include "account/MacAccountAuthService.h"
#include "account/MacAuthError.h"
#include "account/StoredSession.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace corvandle;
using namespace corvandle::account;

namespace {

// Parses JSON text and returns its top-level object. Invalid JSON or a non-object top level gives
// an empty object.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Each MacAuthError kind gives one fixed description through AccountError. A network failure puts
// its detail after the colon, so an empty detail leaves the colon last. A challenge puts its name
// in the parentheses, and a server error shows its own message as is. Cancelled has an empty text.
// A SystemError's own text passes through unchanged.
TEST(MacAuthErrorTest, DescriptionsAreTheFixedTexts)
{
    const std::pair<MacAuthError, QString> cases[] = {
        {MacAuthError::networkFailure(QStringLiteral("x")), QStringLiteral("网络请求失败：x")},
        {MacAuthError::networkFailure({}), QStringLiteral("网络请求失败：")},
        {MacAuthError::challengeUnsupported(QStringLiteral("MFA")),
         QStringLiteral("账号需要额外验证（MFA），请先在 Corvandle App 或网页端完成验证后再登录。")},
        {MacAuthError::serverError(QStringLiteral("boom")), QStringLiteral("boom")},
        {MacAuthError::invalidCredentials(), QStringLiteral("邮箱或密码不正确，请重试。")},
        {MacAuthError::missingEmailOrPassword(), QStringLiteral("请输入 Corvandle 账号邮箱和密码。")},
        {MacAuthError::cancelled(), QString()},
        {MacAuthError::notSignedIn(), QStringLiteral("请先登录 Corvandle 账号。")},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(AccountError(error).localizedDescription(), text);
    EXPECT_EQ(AccountError(SystemError{QStringLiteral("Could not connect to the server.")}).localizedDescription(),
              QStringLiteral("Could not connect to the server."));
}

// --- Stored session ------------------------------------------------------------

TEST(StoredSessionTest, WritesOnlyPresentFieldsAndReferenceDateSeconds)
{
    // Only the three required fields are set, so exactly those three keys must be written.
    // expiresAt is written as seconds from the reference date, and a quarter hour past it gives
    // 900.
    StoredSession bare;
    bare.accessToken = QStringLiteral("at");
    bare.expiresAt = QDateTime(QDate(2001, 1, 1), QTime(0, 15), Qt::UTC);
    bare.clientID = QStringLiteral("client");
    const QJsonObject written = QJsonDocument::fromJson(bare.toJson()).object();
    // QJsonObject::keys returns the keys sorted, so the expected list is in alphabetical order,
    // not in the order the fields were set.
    EXPECT_EQ(written.keys(), (QStringList{"accessToken", "clientID", "expiresAt"}));
    EXPECT_EQ(written.value("expiresAt").toDouble(), 900.0);
    EXPECT_EQ(StoredSession::fromJson(bare.toJson()), bare);

    StoredSession full = bare;
    full.refreshToken = QStringLiteral("rt");
    full.idToken = QStringLiteral("id");
    full.email = QStringLiteral("a@b.c");
    // A time with 250 ms must survive the round trip, so the fractional seconds are kept.
    full.expiresAt = QDateTime(QDate(2026, 12, 16), QTime(13, 0, 0, 250), Qt::UTC);
    EXPECT_EQ(StoredSession::fromJson(full.toJson()), full);
    // The written JSON is compact, with no spaces.
    EXPECT_FALSE(full.toJson().contains(' '));
}

TEST(StoredSessionTest, DecodingTable)
{
    struct Case {
        const char* json;
        bool decodes;
    };
    // accessToken, expiresAt and clientID are required, and expiresAt must be a number; a fraction
    // is accepted. The optional strings may be null or absent, and unknown keys are ignored. A
    // wrongly typed or null field is rejected, and so are a date given as a string, an expiresAt
    // of 1e300 beyond what a date can hold, a non-object top level, and text that is not JSON,
    // empty text included.
    const Case cases[] = {
        {R"({"accessToken":"a","expiresAt":1.5,"clientID":"c"})", true},
        {R"({"accessToken":"a","expiresAt":1,"clientID":"c","refreshToken":null,"idToken":null,"email":null})", true},
        {R"({"accessToken":"a","expiresAt":1,"clientID":"c","unknown":[1,2]})", true},
        {R"({"expiresAt":1,"clientID":"c"})", false},
        {R"({"accessToken":"a","clientID":"c"})", false},
        {R"({"accessToken":"a","expiresAt":1})", false},
        {R"({"accessToken":"a","expiresAt":"2026-12-16T13:00:00Z","clientID":"c"})", false},
        {R"({"accessToken":null,"expiresAt":1,"clientID":"c"})", false},
        {R"({"accessToken":"a","expiresAt":1,"clientID":"c","refreshToken":5})", false},
        {R"({"accessToken":"a","expiresAt":1,"clientID":"c","email":{}})", false},
        {R"({"accessToken":"a","expiresAt":1e300,"clientID":"c"})", false},
        {R"([1,2])", false},
        {"not json", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredSession::fromJson(QByteArray(c.json)).has_value(), c.decodes) << c.json;

    // A null refreshToken decodes as absent, not as an empty string. An expiresAt of 2 is two
    // seconds after the reference date.
    const auto nulls = StoredSession::fromJson(R"({"accessToken":"a","expiresAt":2,"clientID":"c","refreshToken":null})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->refreshToken.has_value());
    EXPECT_EQ(nulls->expiresAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 2), Qt::UTC));
}

// --- Identity provider ---------------------------------------------------------

HttpResponse reply(int status, const char* body, const char* errorType = nullptr)
{
    // Builds a response with the given status and body. A null errorType adds no header, while an
    // empty string adds an empty X-Amzn-ErrorType header.
    HttpResponse r;
    r.status = status;
    r.body = QByteArray(body);
    if (errorType)
        r.headers.append({"X-Amzn-ErrorType", QByteArray(errorType)});
    return r;
}

TEST(IdentityProviderErrorTest, MappingTable)
{
    const QString notConfirmed = QStringLiteral("该邮箱尚未完成验证，请先在 Corvandle App 或网页端完成邮箱验证。");
    const QString tooMany = QStringLiteral("尝试次数过多，请稍后再试。");
    struct Case {
        HttpResponse response;
        MacAuthError expected;
    };
    // The error type comes from the header when it is not empty and otherwise from the body's
    // "__type". A type containing NotAuthorizedException or UserNotFoundException means invalid
    // credentials. Unconfirmed users get one fixed text, and too-many-attempts or limit-exceeded
    // types get another. Any other type falls back to the body's message: "message" when it is a
    // string, else "Message". Without either, the text carries the HTTP status, as with 503 or an
    // HTML or array body.
    const Case cases[] = {
        {reply(400, R"({"message":"whatever"})", "NotAuthorizedException:Incorrect username or password."),
         MacAuthError::invalidCredentials()},
        {reply(400, R"({"__type":"UserNotFoundException","message":"m"})"), MacAuthError::invalidCredentials()},
        // The header wins over the body's "__type".
        {reply(400, R"({"__type":"NotAuthorizedException","message":"from body"})", "InvalidParameterException"),
         MacAuthError::serverError(QStringLiteral("from body"))},
        // An empty header counts as absent.
        {reply(400, R"({"__type":"NotAuthorizedException"})", ""), MacAuthError::invalidCredentials()},
        {reply(400, R"({"__type":"UserNotConfirmedException"})"), MacAuthError::serverError(notConfirmed)},
        {reply(400, R"({"__type":"TooManyFailedAttemptsException"})"), MacAuthError::serverError(tooMany)},
        {reply(400, "", "LimitExceededException"), MacAuthError::serverError(tooMany)},
        // Containment is case-sensitive.
        {reply(400, "{}", "notauthorizedexception"), MacAuthError::serverError(QStringLiteral("登录失败（HTTP 400）"))},
        {reply(400, R"({"Message":"capital"})"), MacAuthError::serverError(QStringLiteral("capital"))},
        {reply(400, R"({"Message":"capital","message":"lower"})"), MacAuthError::serverError(QStringLiteral("lower"))},
        {reply(400, R"({"message":5,"Message":"capital"})"), MacAuthError::serverError(QStringLiteral("capital"))},
        {reply(503, ""), MacAuthError::serverError(QStringLiteral("登录失败（HTTP 503）"))},
        {reply(500, "<html>oops</html>"), MacAuthError::serverError(QStringLiteral("登录失败（HTTP 500）"))},
        {reply(500, R"(["message"])"), MacAuthError::serverError(QStringLiteral("登录失败（HTTP 500）"))},
    };
    // The response body is printed with a failure to name the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(identityProviderError(c.response), c.expected) << c.response.body.toStdString();
}

TEST(MakeSessionTest, BuildsSessionsAndRefusesChallengesAndMissingTokens)
{
    // A fixed clock lets expiry times be compared exactly.
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    const auto fallback = std::optional<QString>(QStringLiteral("old-refresh"));

    // An empty ChallengeName counts as no challenge. A missing ExpiresIn gives 900 seconds. A
    // missing RefreshToken keeps the fallback token, and the given email is carried into the
    // session.
    const auto minimal =
        makeSession(parse(R"({"ChallengeName":"","AuthenticationResult":{"AccessToken":"at"}})"),
                    QStringLiteral("a@b.c"), QStringLiteral("client"), fallback, now);
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->accessToken, "at");
    EXPECT_EQ(minimal->expiresAt, now.addSecs(900));
    EXPECT_EQ(minimal->refreshToken, fallback);
    EXPECT_FALSE(minimal->idToken);
    EXPECT_EQ(minimal->email, QStringLiteral("a@b.c"));
    EXPECT_EQ(minimal->clientID, "client");

    // An empty AccessToken still counts as present. ExpiresIn 3600.5 gives 3,600,500 ms, so
    // fractions are kept. A returned RefreshToken replaces the fallback, and an absent email stays
    // absent.
    const auto full = makeSession(
        parse(R"({"AuthenticationResult":{"AccessToken":"","ExpiresIn":3600.5,"RefreshToken":"new","IdToken":"id"}})"),
        std::nullopt, QStringLiteral("client"), fallback, now);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->accessToken, "");
    EXPECT_EQ(full->expiresAt, now.addMSecs(3'600'500));
    EXPECT_EQ(full->refreshToken, QStringLiteral("new"));
    EXPECT_EQ(full->idToken, QStringLiteral("id"));
    EXPECT_FALSE(full->email);

    // Wrongly typed optional values count as absent.
    const auto loose = makeSession(
        parse(R"({"ChallengeName":7,"AuthenticationResult":{"AccessToken":"at","ExpiresIn":"3600","RefreshToken":1,"IdToken":[]}})"),
        std::nullopt, QStringLiteral("client"), std::nullopt, now);
    // A number as ChallengeName is ignored rather than refused. A string ExpiresIn falls back to
    // 900 seconds. With no fallback, a non-string RefreshToken leaves the refresh token absent.
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->expiresAt, now.addSecs(900));
    EXPECT_FALSE(loose->refreshToken);
    EXPECT_FALSE(loose->idToken);

    struct Failure {
        const char* reply;
        MacAuthError expected;
    };
    // Any non-empty challenge name refuses the reply, even when an access token is present. A
    // missing or non-string AccessToken, or an AuthenticationResult that is not an object, is a
    // network failure with the missing-token detail.
    const Failure failures[] = {
        {R"({"ChallengeName":"SOFTWARE_TOKEN_MFA","AuthenticationResult":{"AccessToken":"at"}})",
         MacAuthError::challengeUnsupported(QStringLiteral("SOFTWARE_TOKEN_MFA"))},
        {R"({"ChallengeName":"NEW_PASSWORD_REQUIRED","Session":"s"})",
         MacAuthError::challengeUnsupported(QStringLiteral("NEW_PASSWORD_REQUIRED"))},
        {R"({})", MacAuthError::networkFailure(QStringLiteral("缺少访问令牌"))},
        {R"({"AuthenticationResult":{"AccessToken":5}})", MacAuthError::networkFailure(QStringLiteral("缺少访问令牌"))},
        {R"({"AuthenticationResult":"at"})", MacAuthError::networkFailure(QStringLiteral("缺少访问令牌"))},
    };
    for (const Failure& f : failures) {
        // The fallback refresh token is passed here too; every reply in the table must still fail.
        const auto made = makeSession(parse(f.reply), std::nullopt, QStringLiteral("c"), fallback, now);
        ASSERT_FALSE(made) << f.reply;
        EXPECT_EQ(made.error(), f.expected) << f.reply;
    }
}

// --- Service API ---------------------------------------------------------------

TEST(ServerErrorMessageTest, FirstStringOfTheKnownKeys)
{
    // The first key holding a string wins: "message" before "error_description" and "error", and
    // "error_description" before "error". Non-string values are skipped, and an empty string still
    // counts as found. A body with no string under these keys, a non-object, empty text or plain
    // text gives none.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {R"({"message":"boom","error":"x"})", QStringLiteral("boom")},
        {R"({"code":"E1"})", QStringLiteral("E1")},
        {R"({"message":5,"error":"x"})", QStringLiteral("x")},
        {R"({"error_description":"desc","error":"invalid_grant"})", QStringLiteral("desc")},
        {R"({"message":"","error":"x"})", QString()},
        {R"({"message":null,"code":7})", std::nullopt},
        {R"(["message"])", std::nullopt},
        {"", std::nullopt},
        {"Bad Gateway", std::nullopt},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(serverErrorMessage(QByteArray(body)), expected) << body;
}

TEST(AccountDecodingTest, AccountMe)
{
    // Unknown keys are ignored. An empty email is kept as an empty string, and a profile object
    // sets hasProfile.
    const auto full = decodeAccountMe(R"({"accountID":"id","profile":{"email":"","displayName":"D"},"x":1})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->accountID, "id");
    EXPECT_TRUE(full->hasProfile);
    EXPECT_EQ(full->email, QString());
    EXPECT_EQ(full->displayName, QStringLiteral("D"));

    // A null profile is not an error; it only leaves hasProfile false.
    const auto bare = decodeAccountMe(R"({"accountID":"id","profile":null})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->hasProfile);

    // A missing or null accountID is missing data. A wrongly typed accountID, profile or email, or
    // a body that is not JSON, is the wrong format.
    const std::pair<const char*, SystemError> failures[] = {
        {R"({"profile":{}})", SystemError::missingData()},
        {R"({"accountID":null})", SystemError::missingData()},
        {R"({"accountID":42})", SystemError::wrongFormat()},
        {R"({"accountID":"id","profile":"p"})", SystemError::wrongFormat()},
        {R"({"accountID":"id","profile":{"email":1}})", SystemError::wrongFormat()},
        {"<html>", SystemError::wrongFormat()},
    };
    for (const auto& [body, error] : failures) {
        const auto decoded = decodeAccountMe(QByteArray(body));
        ASSERT_FALSE(decoded) << body;
        EXPECT_EQ(decoded.error(), error) << body;
    }
}

TEST(AccountDecodingTest, TeamListDropsRemovedMembershipsAndPrefersPlanAndRole)
{
    // A membershipStatus of "removed" in any letter case drops the team, while others such as
    // pending stay. plan is preferred over planTier, and role over myRole; a null role falls back
    // to myRole.
    const auto teams = decodeTeamList(R"({"teams":[
        {"id":"1","name":"A","membershipStatus":"Removed"},
        {"id":"2","name":"B","membershipStatus":"REMOVED"},
        {"id":"3","name":"C","plan":"pro","planTier":"team","role":null,"myRole":"owner"},
        {"id":"4","name":"D","membershipStatus":"pending","planTier":"team","role":"member","myRole":"owner"}]})");
    ASSERT_TRUE(teams);
    ASSERT_EQ(teams->size(), 2);
    EXPECT_EQ(teams->at(0), (MacTeamWorkspace{"3", "C", QStringLiteral("pro"), QStringLiteral("owner")}));
    EXPECT_EQ(teams->at(1), (MacTeamWorkspace{"4", "D", QStringLiteral("team"), QStringLiteral("member")}));

    // A missing teams key, a team without a name, a non-string plan, a team that is not an object,
    // or teams that is not an array fails the whole list.
    for (const char* bad : {R"({})", R"({"teams":[{"id":"1"}]})", R"({"teams":[{"id":"1","name":"A","plan":3}]})",
                            R"({"teams":[7]})", R"({"teams":{}})"})
        EXPECT_FALSE(decodeTeamList(QByteArray(bad))) << bad;
}

TEST(AccountDecodingTest, TeamFolders)
{
    // Unknown keys inside a folder are ignored, and an empty folders array gives an empty list,
    // not a failure.
    const auto folders = decodeTeamFolders(R"({"folders":[{"id":"f1","name":"One"},{"id":"f2","name":"Two","x":0}]})");
    ASSERT_TRUE(folders);
    EXPECT_EQ(*folders, (QList<MacTeamFolder>{{"f1", "One"}, {"f2", "Two"}}));
    EXPECT_TRUE(decodeTeamFolders(R"({"folders":[]})")->isEmpty());
    // A missing folders key, a folder without a name, or a non-string id fails the decoding.
    for (const char* bad : {R"({})", R"({"folders":[{"id":"f1"}]})", R"({"folders":[{"id":1,"name":"x"}]})"})
        EXPECT_FALSE(decodeTeamFolders(QByteArray(bad))) << bad;
}

// --- Email username ------------------------------------------------------------

TEST(EmailUsernameTest, NormalizedEmailGivesFortyTwoCharacterUsername)
{
    // SHA-256("user@example.com") begins b4c9a289323b21a01c3e940f150eb9b8c542587f.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("user@example.com"), QStringLiteral("user@example.com")},
        {QStringLiteral("  User@Example.COM\n"), QStringLiteral("user@example.com")},
        {QStringLiteral("\tuser@example.com\u2003"), QStringLiteral("user@example.com")},
    };
    // Normalizing trims leading and trailing whitespace, including newline, tab and the em space
    // U+2003, and lowercases the address. All three typed forms give the same address and so the
    // same username: "e_" followed by 40 hex digits, 42 characters in all.
    for (const auto& [typed, normalized] : cases) {
        EXPECT_EQ(MacAccountAuthService::normalizedEmail(typed), normalized);
        EXPECT_EQ(MacAccountAuthService::emailUsername(MacAccountAuthService::normalizedEmail(typed)),
                  QStringLiteral("e_b4c9a289323b21a01c3e940f150eb9b8c542587f"));
    }
    // Whitespace only normalizes to an empty string.
    EXPECT_TRUE(MacAccountAuthService::normalizedEmail(QStringLiteral(" \n ")).isEmpty());
    const QString username = MacAccountAuthService::emailUsername(QStringLiteral("someone@corvandle.example"));
    // Any address gives "e_" followed by exactly 40 lowercase hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^e_[0-9a-f]{40}$")).match(username).hasMatch()) << username.toStdString();
}

} // namespace
