// The account service against a real HTTP server on 127.0.0.1 that speaks the
// identity provider's and the Corvandle API's JSON, with the session kept in an
// in-memory vault that has both stores (current and legacy).

#include "account/GetrandomSecureRandom.h"
#include "account/IdentityProvider.h"
#include "account/MacAccountAuthService.h"
#include "common/QtHttpClient.h"
#include "support/AccountServer.h"
#include "support/AwaitTask.h"
#include "support/CountingHttpClient.h"
#include "support/FakeHttpServer.h"
#include "support/InMemorySessionVault.h"
#include "support/NoBrowser.h"
#include "support/RefusingPort.h"
#include "support/ScopedEnvironment.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace corvandle;
using namespace corvandle::account;
using namespace corvandle::test;
using Store = SessionVault::Store;

namespace {

// These are two distinct client IDs. Requests are checked to carry whichever one issued the
// session.
const QString kEmailClient = QStringLiteral("emailclient00000000000000");
const QString kFederatedClient = QStringLiteral("federatedclient00000000000");

// Every identity-provider call is a POST to "/" (see the email sign-in checks), so requests are
// told apart by the operation named in X-Amz-Target.
FakeHttpServer::Matcher target(const char* name)
{
    return FakeHttpServer::headerIs("X-Amz-Target", QByteArray(name));
}

// Builds an AuthenticationResult reply. IdToken is "id-" plus the access token, so a test can
// check it was stored. RefreshToken is present only when given, to test that the old one is kept.
QJsonObject tokens(const QString& access, double expiresIn = 3600, std::optional<QString> refresh = std::nullopt)
{
    QJsonObject result{{"AccessToken", access}, {"ExpiresIn", expiresIn}, {"IdToken", "id-" + access}};
    if (refresh)
        result.insert("RefreshToken", *refresh);
    return QJsonObject{{"AuthenticationResult", result}};
}

class AccountServiceTest : public ::testing::Test {
protected:
    // Some tests call SetUp again after changing these routes, to put the defaults back for
    // another iteration.
    void SetUp() override
    {
        // Unscripted requests to the API would answer 404; give the common ones a default.
        server.on("POST", "/account/me", ScriptedReply::json(200, QJsonObject{{"accountID", "acc-1"}}));
        server.on("GET", "/team/list", ScriptedReply::json(200, QJsonObject{{"teams", QJsonArray{}}}));
    }

    BuildSettings settings() const
    {
        // settingsFor(server) points the service's endpoints at the fake server; only the client
        // IDs are fixed here.
        BuildSettings s = settingsFor(server);
        s.emailClientID = kEmailClient;
        s.federatedClientID = kFederatedClient;
        return s;
    }

    // Replaces any earlier service. The clock returns now, so moving now changes how much time the
    // held token has left. The zh_CN locale is sent as ClientMetadata.locale, and the expected
    // error texts are the ones for that locale.
    MacAccountAuthService& start()
    {
        MacAccountAuthService::Options options;
        options.clock = [this] { return now; };
        options.appVersion = QStringLiteral("3.1.0");
        options.localeIdentifier = QStringLiteral("zh_CN");
        service = std::make_unique<MacAccountAuthService>(http, vault, browser, random, settings(), options);
        return *service;
    }

    // Starts with a stored session and waits until the restore's account load
    // has sent its requests.
    MacAccountAuthService& startSignedIn(const StoredSession& session)
    {
        // The session is put in the current store before construction, so the service's restore
        // reads it.
        vault.put(Store::DataProtection, session.toJson());
        MacAccountAuthService& s = start();
        // The wait ends on either an error or a loaded profile plus a team-list request. Requests
        // are then cleared, so tests count only their own.
        EXPECT_TRUE(waitUntil([&] {
            return s.lastError() || (s.profile() && !server.requestsMatching(FakeHttpServer::route("GET", "/team/list")).isEmpty());
        }));
        server.clearRequests();
        return s;
    }

    // Moves the clock so that the held token has this many seconds left.
    void leaveSecondsOnToken(qint64 seconds) { now = service->session()->expiresAt.addSecs(-seconds); }

    // expiresAt is relative to now, so negative seconds give a token that has already expired.
    // Passing std::nullopt for refresh leaves no refresh token.
    StoredSession sessionExpiringIn(qint64 seconds, std::optional<QString> refresh = QStringLiteral("refresh-1"),
                                    QString client = kEmailClient) const
    {
        StoredSession s;
        s.accessToken = QStringLiteral("access-1");
        s.refreshToken = std::move(refresh);
        s.idToken = QStringLiteral("id-1");
        s.expiresAt = now.addSecs(seconds);
        s.email = QStringLiteral("user@example.com");
        s.clientID = std::move(client);
        return s;
    }

    std::optional<StoredSession> stored(Store store = Store::DataProtection) const
    {
        const auto item = vault.item(store);
        // Yields nullopt for a missing item and for one StoredSession::fromJson cannot parse.
        return item ? StoredSession::fromJson(*item) : std::nullopt;
    }

    QList<RecordedRequest> refreshRequests() const
    {
        return server.requestsMatching(target(cognito::kGetTokensFromRefreshToken));
    }

    // A fixed UTC instant keeps all expiry arithmetic reproducible.
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    FakeHttpServer server;
    QtHttpClient network;
    // Requests count here the moment they are made: "nothing was sent" is read from it.
    CountingHttpClient http{network};
    InMemorySessionVault vault;
    NoBrowser browser;
    GetrandomSecureRandom random;
    // Declared last, the service is destroyed before the client, vault and browser it was given,
    // since members are destroyed in reverse order.
    std::unique_ptr<MacAccountAuthService> service;
};

// --- Restore, sign-out, reset ------------------------------------------------

TEST_F(AccountServiceTest, NoStoredSessionStartsSignedOutWithoutRequests)
{
    MacAccountAuthService& s = start();
    // Events are run once, where a restore's account load would have been started.
    QCoreApplication::processEvents(); // where a restore's account load would start
    EXPECT_FALSE(s.isRestoringAccount()) << "nothing to load";
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_FALSE(s.profile());
    EXPECT_TRUE(s.teams().isEmpty());
    EXPECT_FALSE(s.lastError());
    EXPECT_EQ(http.sentCount(), 0);
}

TEST_F(AccountServiceTest, RestoreSignsInAtOnceThenRenewsAnExpiredTokenAndLoadsTheAccount)
{
    server.on(target(cognito::kGetTokensFromRefreshToken), ScriptedReply::json(200, tokens("access-2")));
    server.on("GET", "/team/list",
              ScriptedReply::json(200, QJsonObject{{"teams", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "T"}}}}}));
    // The token expired a day ago, so the restore must renew it before loading the account.
    vault.put(Store::DataProtection, sessionExpiringIn(-86400).toJson());

    MacAccountAuthService& s = start();
    // Signed in straight after construction, before any request has been sent.
    EXPECT_TRUE(s.isSignedIn()); // before any request
    ASSERT_TRUE(waitUntil([&] { return s.teams().size() == 1; }));

    // Three requests in order: the renewal, then /account/me, then /team/list. The profile request
    // already carries the renewed token.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].header("X-Amz-Target"), QByteArray(cognito::kGetTokensFromRefreshToken));
    EXPECT_EQ(server.requests()[1].path(), "/account/me");
    EXPECT_EQ(server.requests()[1].header("X-Corvandle-Account-Authorization"), QByteArray("Bearer access-2"));
    // The /account/me reply has no profile, so the email comes from the stored session.
    EXPECT_EQ(s.profile(), (MacAccountProfile{"acc-1", QStringLiteral("user@example.com"), std::nullopt}));
    EXPECT_EQ(stored()->accessToken, "access-2");
    EXPECT_FALSE(s.lastError());
}

TEST_F(AccountServiceTest, RestoreWhileTheNetworkIsDownStaysSignedInWithTheFailureText)
{
    const RefusingPort refusing;
    BuildSettings down = settings();
    // Only the API is pointed at a refusing port. The token has an hour left, so no renewal is
    // needed and the failure comes from the account load.
    down.apiBaseURL = refusing.url();
    vault.put(Store::DataProtection, sessionExpiringIn(3600).toJson());

    MacAccountAuthService::Options options;
    options.clock = [this] { return now; };
    service = std::make_unique<MacAccountAuthService>(http, vault, browser, random, down, options);
    ASSERT_TRUE(waitUntil([&] { return service->lastError().has_value(); }));
    EXPECT_FALSE(service->isRestoringAccount()) << "a failed load ends the restore too";
    EXPECT_TRUE(service->isSignedIn());
    EXPECT_FALSE(service->profile());
    EXPECT_EQ(service->lastError(), QStringLiteral("Could not connect to the server."));
    // A network failure keeps the stored session for the next start.
    EXPECT_TRUE(stored().has_value());
}

// A keyring slow to answer: the service starts signed out and restoring, then
// publishes what the restore found in the usual order (signed in before any
// request, the account load after), and says when the restore is over.
TEST_F(AccountServiceTest, ARestoreWaitingOnTheStoreSignsInOnceItAnswers)
{
    vault.put(Store::DataProtection, sessionExpiringIn(3600).toJson());
    // Reads from the vault stay unanswered until answerReads(), like a slow keyring.
    vault.holdReads();
    MacAccountAuthService& s = start();
    QStringList events;
    QObject::connect(&s, &MacAccountAuthService::isSignedInChanged,
                     [&] { events << QStringLiteral("signed in, %1 sent").arg(http.sentCount()); });
    QObject::connect(&s, &MacAccountAuthService::sessionRestoreFinished, [&] { events << QStringLiteral("restored"); });
    QObject::connect(&s, &MacAccountAuthService::accountRestoreFinished, [&] {
        events << QStringLiteral("account restored, profile %1").arg(s.profile() ? "loaded" : "missing");
    });
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.isRestoringSession());
    EXPECT_TRUE(s.isRestoringAccount());
    EXPECT_FALSE(s.isSignedIn());
    // While the read is held, nothing may be sent.
    EXPECT_EQ(http.sentCount(), 0);

    vault.answerReads();
    ASSERT_TRUE(waitUntil([&] { return !s.isRestoringAccount(); }));
    EXPECT_FALSE(s.isRestoringSession());
    // The expected order is: signed in with nothing sent, then the session restore, then the
    // account restore with its profile.
    EXPECT_EQ(events, (QStringList{QStringLiteral("signed in, 0 sent"), QStringLiteral("restored"),
                                   QStringLiteral("account restored, profile loaded")}));
}

// What the user did while the store was asked stands: a sign-out, or a
// sign-in, is not undone by the session read afterwards.
TEST_F(AccountServiceTest, ASignOutOrSignInDuringTheRestoreStands)
{
    server.on(target(cognito::kInitiateAuth), ScriptedReply::json(200, tokens("fresh")));
    for (const bool signInMeanwhile : {false, true}) {
        SCOPED_TRACE(signInMeanwhile ? "sign-in" : "sign-out");
        // A fresh vault per iteration; start() then replaces the previous iteration's service.
        vault = InMemorySessionVault();
        vault.put(Store::DataProtection, sessionExpiringIn(3600).toJson());
        vault.holdReads();
        MacAccountAuthService& s = start();
        if (signInMeanwhile)
            awaitTask(s.signIn(QStringLiteral("user@example.com"), QStringLiteral("pw")));
        else
            s.signOut();

        vault.answerReads();
        ASSERT_TRUE(waitUntil([&] { return !s.isRestoringSession(); }));
        // Running events once more gives any late publishing from the restore a chance to
        // overwrite the result.
        QCoreApplication::processEvents();
        EXPECT_EQ(s.isSignedIn(), signInMeanwhile);
        EXPECT_EQ(s.session().has_value(), signInMeanwhile);
        if (signInMeanwhile) {
            // The sign-in's token survives, not the stored "access-1" read afterwards.
            EXPECT_EQ(s.session()->accessToken, "fresh");
        }
    }
}

TEST_F(AccountServiceTest, LegacyOnlySessionMovesToTheCurrentStore)
{
    const StoredSession session = sessionExpiringIn(3600);
    vault.put(Store::Legacy, session.toJson());
    MacAccountAuthService& s = start();
    EXPECT_TRUE(s.isSignedIn());
    EXPECT_EQ(s.session(), session);
    // The session is written to the current store and then removed from the legacy one.
    EXPECT_EQ(stored(Store::DataProtection), session);
    EXPECT_FALSE(vault.item(Store::Legacy));
}

TEST_F(AccountServiceTest, WithoutTheCurrentStoreTheLegacyItemStaysAndIsFoundAgain)
{
    // Writes to the current store fail, so the legacy item must not be removed.
    vault.refuseDataProtection(true);
    const StoredSession session = sessionExpiringIn(3600);
    vault.put(Store::Legacy, session.toJson());
    start();
    EXPECT_EQ(stored(Store::Legacy), session);
    service.reset();

    // A new service finds the same session again in the legacy store.
    EXPECT_TRUE(start().isSignedIn());
    EXPECT_EQ(service->session(), session);
}

TEST_F(AccountServiceTest, UnreadableCurrentItemFallsBackToLegacyAndNeitherMeansSignedOut)
{
    // "soon" is no valid expiresAt, so the item cannot be parsed and counts as absent.
    vault.put(Store::DataProtection, R"({"accessToken":"a","expiresAt":"soon","clientID":"c"})");
    EXPECT_FALSE(start().isSignedIn());

    service.reset();
    vault.put(Store::Legacy, sessionExpiringIn(3600).toJson());
    EXPECT_TRUE(start().isSignedIn());
    // The legacy session replaces the unreadable current item.
    EXPECT_EQ(stored(), sessionExpiringIn(3600));
}

TEST_F(AccountServiceTest, SignOutForgetsEverythingLocally)
{
    server.on("GET", "/team/a/folders",
              ScriptedReply::json(200, QJsonObject{{"folders", QJsonArray{QJsonObject{{"id", "f"}, {"name", "F"}}}}}));
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    awaitTask(s.loadFolders(QStringLiteral("a")));
    ASSERT_FALSE(s.foldersByTeamID().isEmpty());
    // A text is left behind so the test can check that sign-out clears it.
    s.resetAfterFailure(MacAuthError::serverError(QStringLiteral("x"))); // leaves a text behind
    // Both stores are refilled after the restore, so sign-out has to delete both.
    vault.put(Store::DataProtection, sessionExpiringIn(3600).toJson());
    vault.put(Store::Legacy, sessionExpiringIn(3600).toJson());
    const qsizetype sentBefore = http.sentCount();

    s.signOut();
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_FALSE(s.session());
    EXPECT_FALSE(s.profile());
    EXPECT_TRUE(s.foldersByTeamID().isEmpty());
    EXPECT_FALSE(s.lastError());
    EXPECT_FALSE(vault.item(Store::DataProtection));
    EXPECT_FALSE(vault.item(Store::Legacy));
    // Sign-out is local only and sends no request.
    EXPECT_EQ(http.sentCount(), sentBefore);
}

TEST_F(AccountServiceTest, ResetAfterFailureKeepsFoldersAndShowsTheText)
{
    server.on("GET", "/team/a/folders", ScriptedReply::json(200, QJsonObject{{"folders", QJsonArray{}}}));
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    awaitTask(s.loadFolders(QStringLiteral("a")));

    s.resetAfterFailure(MacAuthError::invalidCredentials());
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_FALSE(s.session());
    EXPECT_FALSE(s.profile());
    // Invalid credentials show the localized text for a wrong email or password.
    EXPECT_EQ(s.lastError(), QStringLiteral("邮箱或密码不正确，请重试。"));
    // Unlike signOut, a reset after failure keeps the loaded folders.
    EXPECT_TRUE(s.foldersByTeamID().contains(QStringLiteral("a")));
    EXPECT_FALSE(vault.item(Store::DataProtection));
}

// --- Access token ------------------------------------------------------------

TEST_F(AccountServiceTest, RenewalMarginIsStrictlyMoreThan120Seconds)
{
    server.on(target(cognito::kGetTokensFromRefreshToken), ScriptedReply::json(200, tokens("renewed")));
    struct Case {
        qint64 secondsLeft;
        bool renews;
    };
    // The boundary at 120 seconds: 121 left keeps the token, while 120, 119 and an expired token
    // all renew. A token is kept only with strictly more than 120 seconds left.
    for (const Case c : {Case{121, false}, Case{120, true}, Case{119, true}, Case{-3600, true}}) {
        service.reset();
        // startSignedIn clears recorded requests, so the refresh count is per case. The scripted
        // renewal reply stays in place across cases.
        MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
        leaveSecondsOnToken(c.secondsLeft);
        const auto token = awaitTask(s.validAccessToken());
        ASSERT_TRUE(token) << c.secondsLeft;
        EXPECT_EQ(token.value(), c.renews ? "renewed" : "access-1") << c.secondsLeft;
        EXPECT_EQ(refreshRequests().size(), c.renews ? 1 : 0) << c.secondsLeft;
    }
}

TEST_F(AccountServiceTest, ExpiredTokenWithoutUsableRefreshTokenIsHandedOutAsItIs)
{
    // An absent refresh token and an empty one are both unusable. Either way the expired token is
    // returned as it is, with no request sent.
    for (const std::optional<QString>& refresh : {std::optional<QString>(), std::optional<QString>(QString())}) {
        service.reset();
        MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600, refresh));
        leaveSecondsOnToken(-60);
        const auto token = awaitTask(s.validAccessToken());
        ASSERT_TRUE(token);
        EXPECT_EQ(token.value(), "access-1");
        EXPECT_TRUE(refreshRequests().isEmpty());
    }
}

TEST_F(AccountServiceTest, ConcurrentCallersShareOneRenewal)
{
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    leaveSecondsOnToken(0);
    // The renewal reply is held, so all three callers are waiting at the same time.
    server.on(target(cognito::kGetTokensFromRefreshToken), ScriptedReply::json(200, tokens("shared")).held());
    const int writesBefore = vault.writes();
    const qsizetype sentBefore = http.sentCount();

    auto first = s.validAccessToken();
    auto second = s.validAccessToken();
    auto third = s.validAccessToken();
    // Exactly one request goes out for three calls made before any reply.
    EXPECT_EQ(http.sentCount() - sentBefore, 1);
    ASSERT_TRUE(server.waitForHeld(1));
    server.releaseHeld();

    for (auto* task : {&first, &second, &third}) {
        const auto token = awaitTask(std::move(*task));
        ASSERT_TRUE(token);
        EXPECT_EQ(token.value(), "shared");
    }
    EXPECT_EQ(refreshRequests().size(), 1);
    // The shared renewal writes the vault once, not once per caller.
    EXPECT_EQ(vault.writes() - writesBefore, 1);
    EXPECT_EQ(stored()->accessToken, "shared");
}

TEST_F(AccountServiceTest, RenewalUsesTheIssuingClientAndKeepsTheRefreshTokenUnlessReplaced)
{
    struct Case {
        QString client;
        std::optional<QString> newRefresh;
        QString expectedRefresh;
    };
    const Case cases[] = {
        {kEmailClient, std::nullopt, QStringLiteral("refresh-1")},
        {kFederatedClient, QStringLiteral("refresh-2"), QStringLiteral("refresh-2")},
    };
    for (const Case& c : cases) {
        service.reset();
        server.on(target(cognito::kGetTokensFromRefreshToken),
                  ScriptedReply::json(200, tokens("renewed", 3600, c.newRefresh)));
        MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600, QStringLiteral("refresh-1"), c.client));
        // Ten seconds left is inside the 120-second margin, so a renewal is made.
        leaveSecondsOnToken(10);
        ASSERT_TRUE(awaitTask(s.validAccessToken()));

        ASSERT_EQ(refreshRequests().size(), 1);
        const RecordedRequest request = refreshRequests().first();
        // The body holds only the issuing client's ID and the current refresh token.
        EXPECT_EQ(request.json(), (QJsonObject{{"ClientId", c.client}, {"RefreshToken", "refresh-1"}}));
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-amz-json-1.1"));
        const StoredSession renewed = *stored();
        EXPECT_EQ(renewed.refreshToken, c.expectedRefresh);
        EXPECT_EQ(renewed.clientID, c.client);
        EXPECT_EQ(renewed.email, QStringLiteral("user@example.com"));
        EXPECT_EQ(renewed.idToken, QStringLiteral("id-renewed"));
        // The new expiry is now plus the reply's ExpiresIn of 3600 seconds.
        EXPECT_EQ(renewed.expiresAt, now.addSecs(3600));
        EXPECT_EQ(s.session(), renewed);
    }
}

TEST_F(AccountServiceTest, FailedRenewalChangesNothingAndIsTriedAgainNextTime)
{
    // The first renewal is refused and the second one answered.
    server.onSequence(target(cognito::kGetTokensFromRefreshToken),
                      {ScriptedReply::json(400, QJsonObject{{"__type", "NotAuthorizedException"}}),
                       ScriptedReply::json(200, tokens("second-try"))});
    // Thirty seconds left makes the restore's account load renew at once, and that renewal is the
    // refused one.
    const StoredSession session = sessionExpiringIn(30);
    vault.put(Store::DataProtection, session.toJson());
    MacAccountAuthService& s = start(); // the restore's load makes the first, failing, attempt
    ASSERT_TRUE(waitUntil([&] { return s.lastError().has_value(); }));
    EXPECT_EQ(s.lastError(), QStringLiteral("邮箱或密码不正确，请重试。"));
    // A refused renewal keeps the user signed in and leaves the session in memory and in the vault
    // unchanged.
    EXPECT_TRUE(s.isSignedIn());
    EXPECT_EQ(s.session(), session);
    EXPECT_EQ(stored(), session);

    const auto token = awaitTask(s.validAccessToken());
    ASSERT_TRUE(token);
    EXPECT_EQ(token.value(), "second-try");
    // The failed renewal was not remembered, so the next token request tries again.
    EXPECT_EQ(refreshRequests().size(), 2);
}

TEST_F(AccountServiceTest, NoSessionMeansNotSignedInWithoutRequest)
{
    MacAccountAuthService& s = start();
    const auto token = awaitTask(s.validAccessToken());
    ASSERT_FALSE(token);
    // With no session, the result is notSignedIn and nothing is sent.
    EXPECT_TRUE(token.error().is(MacAuthError::Kind::notSignedIn));
    EXPECT_EQ(http.sentCount(), 0);
}

// --- Late results ------------------------------------------------------------

TEST_F(AccountServiceTest, RenewalFinishingAfterSignOutWritesNothing)
{
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    leaveSecondsOnToken(0);
    server.on(target(cognito::kGetTokensFromRefreshToken), ScriptedReply::json(200, tokens("late")).held());
    auto pending = s.validAccessToken();
    ASSERT_TRUE(server.waitForHeld(1));

    s.signOut();
    // The renewal reply is released only after sign-out.
    server.releaseHeld();
    const auto token = awaitTask(std::move(pending));
    ASSERT_FALSE(token);
    EXPECT_TRUE(token.error().is(MacAuthError::Kind::notSignedIn));
    EXPECT_FALSE(s.session());
    EXPECT_FALSE(s.isSignedIn());
    // The late renewal writes nothing to the vault.
    EXPECT_FALSE(vault.item(Store::DataProtection));
}

// A renewal belongs to the session it renews: the next account's session never
// waits on it, and a token request that waited on it never gets the next
// account's token.
TEST_F(AccountServiceTest, ARenewalOfAnEndedSessionServesNoOtherSession)
{
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    leaveSecondsOnToken(0);
    // Only the first session's refresh token gets a held reply; any other renewal is answered at
    // once.
    server.onRequest(target(cognito::kGetTokensFromRefreshToken), [](const RecordedRequest& request) {
        if (request.json().value("RefreshToken").toString() == "refresh-1")
            return ScriptedReply::json(200, tokens("first-renewed")).held();
        return ScriptedReply::json(200, tokens("second-renewed"));
    });
    auto renewing = s.validAccessToken();
    // This call waits on the same held renewal as renewing.
    auto waiting = s.validAccessToken();
    ASSERT_TRUE(server.waitForHeld(1));

    s.signOut();
    // The next account signs in with a token that needs renewing at once.
    server.on(target(cognito::kInitiateAuth), ScriptedReply::json(200, tokens("second", 60, "refresh-2")));
    auto signIn = s.signIn(QStringLiteral("second@example.com"), QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return s.isSignedIn(); }));
    awaitTask(std::move(signIn));
    EXPECT_EQ(s.session()->accessToken, "second-renewed");
    // The first session's renewal is still held while the second session is already renewed.
    EXPECT_EQ(server.heldCount(), 1); // the first session's renewal is still out

    server.releaseHeld();
    // Both calls from the ended session end with notSignedIn, not with the new account's token.
    for (auto* call : {&renewing, &waiting}) {
        const auto token = awaitTask(std::move(*call));
        ASSERT_FALSE(token);
        EXPECT_TRUE(token.error().is(MacAuthError::Kind::notSignedIn));
    }
    EXPECT_EQ(s.session()->accessToken, "second-renewed");
    EXPECT_EQ(stored()->accessToken, "second-renewed");
}

// An operation that asks for several tokens keeps to the session of its first.
TEST_F(AccountServiceTest, ATokenForAnEndedSessionIsNeverAnotherAccounts)
{
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    // sessionKey identifies the session a token request is tied to.
    const auto first = s.sessionKey();
    ASSERT_TRUE(first);
    EXPECT_EQ(awaitTask(s.validAccessToken(*first)).value(), "access-1");

    s.signOut();
    EXPECT_FALSE(s.sessionKey());
    server.on(target(cognito::kInitiateAuth), ScriptedReply::json(200, tokens("other-account", 3600, "refresh-2")));
    awaitTask(s.signIn(QStringLiteral("other@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(s.isSignedIn());
    const auto second = s.sessionKey();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);

    const qsizetype sentBefore = http.sentCount();
    // A key from the ended session is refused without any request, even though a new session is
    // active.
    const auto stale = awaitTask(s.validAccessToken(*first));
    ASSERT_FALSE(stale);
    EXPECT_TRUE(stale.error().is(MacAuthError::Kind::notSignedIn));
    EXPECT_EQ(http.sentCount(), sentBefore);

    // A renewal keeps the session.
    server.on(target(cognito::kGetTokensFromRefreshToken), ScriptedReply::json(200, tokens("renewed")));
    // After a renewal the key stays the same, so an operation holding it keeps working.
    leaveSecondsOnToken(0);
    EXPECT_EQ(awaitTask(s.validAccessToken(*second)).value(), "renewed");
    EXPECT_EQ(s.sessionKey(), second);
}

TEST_F(AccountServiceTest, AccountLoadFinishingAfterSignOutOrAnotherSignInWritesNothing)
{
    for (bool otherSignIn : {false, true}) {
        service.reset();
        // SetUp restores the default replies replaced by the previous iteration.
        SetUp();
        MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
        server.on("POST", "/account/me",
                  ScriptedReply::json(200, QJsonObject{{"accountID", "stale"}, {"profile", QJsonObject{{"displayName", "Old"}}}}).held());
        server.on("GET", "/team/list",
                  ScriptedReply::json(200, QJsonObject{{"teams", QJsonArray{QJsonObject{{"id", "old"}, {"name", "Old"}}}}}));
        auto load = s.refreshAccount();
        ASSERT_TRUE(server.waitForHeld(1));

        s.signOut();
        if (otherSignIn) {
            server.on(target(cognito::kInitiateAuth), ScriptedReply::json(200, tokens("new-user")));
            server.on("POST", "/account/me", ScriptedReply::json(200, QJsonObject{{"accountID", "new"}}));
            server.on("GET", "/team/list", ScriptedReply::json(200, QJsonObject{{"teams", QJsonArray{}}}));
            awaitTask(s.signIn(QStringLiteral("new@example.com"), QStringLiteral("pw")));
            ASSERT_TRUE(s.isSignedIn());
        }
        server.releaseHeld();
        const auto loaded = awaitTask(std::move(load));
        // The late load reports failure, and its "stale" profile and "old" team are never
        // published.
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(s.teams().isEmpty()) << otherSignIn;
        if (otherSignIn) {
            EXPECT_EQ(s.profile()->accountID, "new");
            // With another sign-in in between, its profile and stored token stay in place.
            EXPECT_EQ(stored()->accessToken, "new-user");
        } else {
            EXPECT_FALSE(s.profile());
            EXPECT_FALSE(s.lastError());
        }
    }
}

// --- Account API -------------------------------------------------------------

TEST_F(AccountServiceTest, AccountRequestsUseTheServiceForm)
{
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    ASSERT_TRUE(awaitTask(s.refreshAccount()));

    // startSignedIn cleared the restore's requests, so exactly these two remain.
    ASSERT_EQ(server.requests().size(), 2);
    const RecordedRequest me = server.requests()[0];
    EXPECT_EQ(me.method, "POST");
    EXPECT_EQ(me.path(), "/account/me");
    // The POST sends an empty JSON object as its body.
    EXPECT_EQ(me.body, "{}");
    EXPECT_EQ(me.header("X-Corvandle-Account-Authorization"), QByteArray("Bearer access-1"));
    EXPECT_EQ(me.header("X-Corvandle-Client"), QByteArray("macos"));
    EXPECT_EQ(me.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(me.header("X-Corvandle-App-Version"), QByteArray("3.1.0"));

    const RecordedRequest teams = server.requests()[1];
    EXPECT_EQ(teams.method, "GET");
    EXPECT_EQ(teams.path(), "/team/list");
    EXPECT_EQ(teams.header("X-Corvandle-Account-Authorization"), QByteArray("Bearer access-1"));
    EXPECT_EQ(teams.header("X-Corvandle-Client"), QByteArray("macos"));
    // The GET carries neither a content type nor the app version, only authorization and client
    // headers.
    EXPECT_FALSE(teams.header("Content-Type"));
    EXPECT_FALSE(teams.header("X-Corvandle-App-Version"));
    EXPECT_TRUE(teams.body.isEmpty());
}

TEST_F(AccountServiceTest, AccountErrorTexts)
{
    const QString notFound = QStringLiteral("未找到该账号的 Corvandle 资料，请先在 Corvandle App 完成首次登录。");
    struct Case {
        ScriptedReply reply;
        QString text;
    };
    // Traced: a 404 means not found whatever its body, and so does a 403 with error
    // "account_not_found". A 500 shows its message, or its code. A numeric message is passed over
    // for error. An empty 502 shows "HTTP 502". A 200 reply without accountID gives the decoding
    // text.
    const Case cases[] = {
        {ScriptedReply::raw(404, "anything"), notFound},
        {ScriptedReply::json(403, QJsonObject{{"error", "account_not_found"}}), notFound},
        {ScriptedReply::json(500, QJsonObject{{"message", "boom"}}), QStringLiteral("账号校验失败：boom")},
        {ScriptedReply::json(500, QJsonObject{{"code", "E1"}}), QStringLiteral("账号校验失败：E1")},
        {ScriptedReply::json(500, QJsonObject{{"message", 3}, {"error", "x"}}), QStringLiteral("账号校验失败：x")},
        {ScriptedReply::raw(502, {}), QStringLiteral("账号校验失败：HTTP 502")},
        {ScriptedReply::raw(200, R"({"profile":{}})"),
         QStringLiteral("The data couldn’t be read because it is missing.")},
    };
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    // No failing refresh may change the profile loaded before it.
    const auto profileBefore = s.profile();
    for (const Case& c : cases) {
        server.on("POST", "/account/me", c.reply);
        awaitTask(s.refreshAccountStatus());
        EXPECT_EQ(s.lastError(), c.text);
        EXPECT_FALSE(s.isBusy());
        EXPECT_TRUE(s.isSignedIn());
        EXPECT_EQ(s.profile(), profileBefore);
    }
}

TEST_F(AccountServiceTest, ProfileEmailFallsBackToTheSessionsOnlyWhenAbsent)
{
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    EXPECT_EQ(s.profile(), (MacAccountProfile{"acc-1", QStringLiteral("user@example.com"), std::nullopt}));

    server.on("POST", "/account/me",
              ScriptedReply::json(200, QJsonObject{{"accountID", "acc-1"}, {"profile", QJsonObject{{"email", ""}, {"displayName", "Ann"}}}}));
    ASSERT_TRUE(awaitTask(s.refreshAccount()));
    // An empty email in the profile is kept as empty; only an absent one falls back to the
    // session's email.
    EXPECT_EQ(s.profile(), (MacAccountProfile{"acc-1", QString(), QStringLiteral("Ann")}));
}

TEST_F(AccountServiceTest, TeamListFailureKeepsTheTeams)
{
    server.on("GET", "/team/list",
              ScriptedReply::json(200, QJsonObject{{"teams", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "T"}}}}}));
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    ASSERT_TRUE(waitUntil([&] { return s.teams().size() == 1; }));

    server.on("POST", "/account/me", ScriptedReply::json(200, QJsonObject{{"accountID", "acc-2"}}));
    for (const ScriptedReply& broken :
         {ScriptedReply::raw(401, {}), ScriptedReply::raw(200, R"({"teams":[{"id":"x"}]})"), ScriptedReply::dropped()}) {
        server.on("GET", "/team/list", broken);
        // The profile loaded, so the refresh succeeds even though the team list failed.
        EXPECT_TRUE(awaitTask(s.refreshAccount()));
        EXPECT_EQ(s.profile()->accountID, "acc-2");
        EXPECT_EQ(s.teams().size(), 1);
    }
}

TEST_F(AccountServiceTest, FoldersPerTeamWithTheIdAsOnePathSegment)
{
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    const QJsonObject one{{"folders", QJsonArray{QJsonObject{{"id", "f1"}, {"name", "One"}}}}};
    server.on("GET", "/team/A/folders", ScriptedReply::json(200, one));
    // The team ID "b/..?x y" must be sent as one path segment: "/" becomes %2F, "?" becomes %3F
    // and the space becomes %20, so no ".." or query escapes the segment.
    server.on("GET", "/team/b%2F..%3Fx%20y/folders", ScriptedReply::json(200, one));

    awaitTask(s.loadFolders(QStringLiteral("A")));
    awaitTask(s.loadFolders(QStringLiteral("b/..?x y")));
    EXPECT_EQ(s.foldersByTeamID().size(), 2);
    EXPECT_EQ(s.foldersByTeamID().value(QStringLiteral("b/..?x y")), (QList<MacTeamFolder>{{"f1", "One"}}));
    EXPECT_EQ(server.requests().last().header("X-Corvandle-Account-Authorization"), QByteArray("Bearer access-1"));

    server.on("GET", "/team/A/folders", ScriptedReply::raw(500, {}));
    awaitTask(s.loadFolders(QStringLiteral("A")));
    // A failed load keeps the team's earlier folders.
    EXPECT_EQ(s.foldersByTeamID().value(QStringLiteral("A")).size(), 1);

    server.on("GET", "/team/A/folders", ScriptedReply::json(200, QJsonObject{{"folders", QJsonArray{}}}));
    awaitTask(s.loadFolders(QStringLiteral("A")));
    EXPECT_TRUE(s.foldersByTeamID().contains(QStringLiteral("A")));
    // An empty list replaces the earlier folders and leaves an empty entry for the team.
    EXPECT_TRUE(s.foldersByTeamID().value(QStringLiteral("A")).isEmpty());
    // Loads for one team never touch another team's folders.
    EXPECT_EQ(s.foldersByTeamID().value(QStringLiteral("b/..?x y")).size(), 1);
}

// The views enable the sign-in controls when `isBusy` drops: it must stay up
// until the last of overlapping reloads and sign-ins has ended.
TEST_F(AccountServiceTest, BusyLastsUntilEveryOverlappingOperationHasEnded)
{
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    // The first profile reply is held and the second answered, so the operations overlap.
    server.onSequence(FakeHttpServer::route("POST", "/account/me"),
                      {ScriptedReply::json(200, QJsonObject{{"accountID", "a"}}).held(),
                       ScriptedReply::json(200, QJsonObject{{"accountID", "b"}})});
    server.on(target(cognito::kInitiateAuth), ScriptedReply::json(200, tokens("t")));

    auto reload = s.refreshAccountStatus();
    ASSERT_TRUE(server.waitForHeld(1));
    EXPECT_TRUE(s.isBusy());
    // The second reload ends while the first is still held, and busy must stay up.
    awaitTask(s.refreshAccountStatus()); // a second reload, answered at once
    EXPECT_TRUE(s.isBusy());
    // A sign-in that begins and ends during the held reload must not drop busy either.
    awaitTask(s.signIn(QStringLiteral("other@example.com"), QStringLiteral("pw")));
    EXPECT_TRUE(s.isBusy());

    server.releaseHeld();
    awaitTask(std::move(reload));
    EXPECT_FALSE(s.isBusy());
}

TEST_F(AccountServiceTest, StatusRefreshWhileSignedOut)
{
    MacAccountAuthService& s = start();
    awaitTask(s.refreshAccountStatus());
    // Without a session, a status refresh only sets the "please sign in" text.
    EXPECT_EQ(s.lastError(), QStringLiteral("请先登录 Corvandle 账号。"));
    EXPECT_FALSE(s.isBusy());
}

// --- Email sign-in -----------------------------------------------------------

TEST_F(AccountServiceTest, EmailSignInSendsTheExactRequestAndSignsIn)
{
    server.on(target(cognito::kInitiateAuth), ScriptedReply::json(200, tokens("email-access", 3600, "email-refresh")));
    MacAccountAuthService& s = start();
    // The email is trimmed and lower-cased, while the password is sent exactly as typed, with its
    // spaces.
    awaitTask(s.signIn(QStringLiteral("  User@Example.COM\n"), QStringLiteral(" pass word ")));

    const auto auth = server.requestsMatching(target(cognito::kInitiateAuth));
    ASSERT_EQ(auth.size(), 1);
    EXPECT_EQ(auth[0].method, "POST");
    EXPECT_EQ(auth[0].path(), "/");
    EXPECT_EQ(auth[0].header("Content-Type"), QByteArray("application/x-amz-json-1.1"));
    EXPECT_EQ(auth[0].json(),
              (QJsonObject{{"AuthFlow", "USER_AUTH"},
                           {"ClientId", kEmailClient},
                           {"AuthParameters", QJsonObject{{"USERNAME", "e_b4c9a289323b21a01c3e940f150eb9b8c542587f"},
                                                          {"PREFERRED_CHALLENGE", "PASSWORD"},
                                                          {"PASSWORD", " pass word "}}},
                           {"ClientMetadata", QJsonObject{{"locale", "zh_CN"}}}}));

    EXPECT_TRUE(s.isSignedIn());
    EXPECT_FALSE(s.isBusy());
    EXPECT_FALSE(s.lastError());
    // The default /account/me reply has no profile, so the email comes from the session.
    EXPECT_EQ(s.profile()->email, QStringLiteral("user@example.com"));
    const auto saved = stored();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->accessToken, "email-access");
    EXPECT_EQ(saved->refreshToken, QStringLiteral("email-refresh"));
    EXPECT_EQ(saved->email, QStringLiteral("user@example.com"));
    EXPECT_EQ(saved->clientID, kEmailClient);
    EXPECT_EQ(s.session(), saved);
}

TEST_F(AccountServiceTest, MissingEmailOrPasswordOnlySetsTheText)
{
    MacAccountAuthService& s = startSignedIn(sessionExpiringIn(3600));
    const qsizetype sentBefore = http.sentCount();
    // An email of only whitespace counts as missing, just like an empty field.
    const std::pair<const char*, const char*> cases[] = {{"", "pw"}, {"a@b.c", ""}, {" \n\t", "pw"}};
    for (const auto& [email, password] : cases) {
        awaitTask(s.signIn(QString::fromUtf8(email), QString::fromUtf8(password)));
        EXPECT_EQ(s.lastError(), QStringLiteral("请输入 Corvandle 账号邮箱和密码。"));
        EXPECT_FALSE(s.isBusy());
        EXPECT_TRUE(s.isSignedIn());
        // A sign-in refused for missing input keeps the current session.
        EXPECT_TRUE(s.session().has_value());
    }
    EXPECT_EQ(http.sentCount(), sentBefore);
}

TEST_F(AccountServiceTest, FailedEmailSignInsEndSignedOutWithTheirTexts)
{
    struct Case {
        const char* what;
        std::function<void(FakeHttpServer&)> script;
        QString text;
    };
    const Case cases[] = {
        {"wrong password",
         [](FakeHttpServer& srv) {
             srv.on(target(cognito::kInitiateAuth),
                    ScriptedReply::json(400, QJsonObject{{"message", "Incorrect username or password."}})
                        .withHeader("x-amzn-ErrorType", "NotAuthorizedException:"));
         },
         QStringLiteral("邮箱或密码不正确，请重试。")},
        {"second factor",
         [](FakeHttpServer& srv) {
             srv.on(target(cognito::kInitiateAuth),
                    ScriptedReply::json(200, QJsonObject{{"ChallengeName", "SMS_MFA"}, {"Session", "s"}}));
         },
         QStringLiteral("账号需要额外验证（SMS_MFA），请先在 Corvandle App 或网页端完成验证后再登录。")},
        {"account load fails",
         [](FakeHttpServer& srv) {
             srv.on(target(cognito::kInitiateAuth), ScriptedReply::json(200, tokens("t")));
             // An account that cannot be loaded fails the whole sign-in, even though tokens were
             // issued.
             srv.on("POST", "/account/me", ScriptedReply::raw(404, {}));
         },
         QStringLiteral("未找到该账号的 Corvandle 资料，请先在 Corvandle App 完成首次登录。")},
        {"transport", [](FakeHttpServer& srv) { srv.on(target(cognito::kInitiateAuth), ScriptedReply::dropped()); },
         QStringLiteral("The network connection was lost.")},
    };
    for (const Case& c : cases) {
        service.reset();
        // This default is reset because the previous case replaced the /account/me reply.
        server.on("POST", "/account/me", ScriptedReply::json(200, QJsonObject{{"accountID", "acc-1"}}));
        vault.put(Store::DataProtection, sessionExpiringIn(3600).toJson());
        MacAccountAuthService& s = start(); // a session from before is in the keychain
        c.script(server);
        awaitTask(s.signIn(QStringLiteral("user@example.com"), QStringLiteral("pw")));
        EXPECT_FALSE(s.isSignedIn()) << c.what;
        EXPECT_FALSE(s.isBusy()) << c.what;
        EXPECT_FALSE(s.session()) << c.what;
        EXPECT_FALSE(s.profile()) << c.what;
        EXPECT_EQ(s.lastError(), c.text) << c.what;
        // Each failed sign-in also deletes the session restored from before.
        EXPECT_FALSE(vault.item(Store::DataProtection)) << c.what;
    }
}

TEST_F(AccountServiceTest, SecondEmailSignInWhileOneRunsIsIgnored)
{
    server.on(target(cognito::kInitiateAuth), ScriptedReply::json(200, tokens("only")).held());
    MacAccountAuthService& s = start();
    auto first = s.signIn(QStringLiteral("user@example.com"), QStringLiteral("pw"));
    ASSERT_TRUE(server.waitForHeld(1));
    EXPECT_TRUE(s.isBusy());
    // The second sign-in returns at once while the first is held, sends nothing and leaves busy
    // up.
    awaitTask(s.signIn(QStringLiteral("user@example.com"), QStringLiteral("pw")));
    EXPECT_TRUE(s.isBusy());

    server.releaseHeld();
    awaitTask(std::move(first));
    EXPECT_EQ(server.requestsMatching(target(cognito::kInitiateAuth)).size(), 1);
    EXPECT_TRUE(s.isSignedIn());
    ASSERT_TRUE(s.session());
    EXPECT_EQ(s.session()->accessToken, "only");
    EXPECT_FALSE(s.isBusy());
}

// --- Destroyed while waiting -------------------------------------------------

// What a caller still awaiting an operation of a destroyed service gets: the
// silent `cancelled`.
template <class T>
bool endedSilently(const Expected<T, AccountError>& result)
{
    // A caller ended silently when the result is an error and that error is the cancelled one.
    return !result && result.error().isCancelled();
}

// The service goes away (the program quits, an owner drops it) while one of its
// requests waits for a reply. The reply still arrives and resumes the service's
// coroutines: none of them may touch the destroyed service (an AddressSanitizer
// build reports any use), every caller still awaiting gets its end, and nothing
// reaches the keychain.
TEST_F(AccountServiceTest, ReplyArrivingAfterTheServiceIsDestroyedTouchesNothing)
{
    // Starts the operation; ends true when what its caller got is right.
    using Caller = QCoro::Task<bool> (*)(MacAccountAuthService&);
    // A captureless lambda converts to the function pointer type Caller. This caller checks the
    // cancelled result, while the status refresh, folder load and sign-in callers only need to
    // end.
    const Caller accountLoad = [](MacAccountAuthService& s) -> QCoro::Task<bool> {
        co_return endedSilently(co_await s.refreshAccount());
    };
    const Caller statusRefresh = [](MacAccountAuthService& s) -> QCoro::Task<bool> {
        co_await s.refreshAccountStatus();
        co_return true;
    };
    // Both callers wait on one shared renewal, and each one must get its own cancelled end.
    const Caller sharedRenewal = [](MacAccountAuthService& s) -> QCoro::Task<bool> {
        auto first = s.validAccessToken();
        auto second = s.validAccessToken();
        const bool firstEnded = endedSilently(co_await first);
        co_return firstEnded && endedSilently(co_await second);
    };
    const Caller folderLoad = [](MacAccountAuthService& s) -> QCoro::Task<bool> {
        co_await s.loadFolders(QStringLiteral("t1"));
        co_return true;
    };
    const Caller emailSignIn = [](MacAccountAuthService& s) -> QCoro::Task<bool> {
        co_await s.signIn(QStringLiteral("user@example.com"), QStringLiteral("pw"));
        co_return true;
    };

    const QJsonObject teams{{"teams", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "T"}}}}};
    const QJsonObject folders{{"folders", QJsonArray{QJsonObject{{"id", "f1"}, {"name", "F"}}}}};
    struct Case {
        const char* what;
        // Zero seconds left makes the first request a renewal.
        std::optional<qint64> secondsLeftOnToken; // none: signed out
        FakeHttpServer::Matcher held;
        ScriptedReply reply; // the reply it gets once the service is gone
        Caller caller;
    };
    const Case cases[] = {
        {"team list of an account load", 3600, FakeHttpServer::route("GET", "/team/list"),
         ScriptedReply::json(200, teams), accountLoad},
        {"profile of an account load", 3600, FakeHttpServer::route("POST", "/account/me"),
         ScriptedReply::json(200, QJsonObject{{"accountID", "acc-2"}}), accountLoad},
        {"profile of a status refresh", 3600, FakeHttpServer::route("POST", "/account/me"),
         ScriptedReply::json(200, QJsonObject{{"accountID", "acc-2"}}), statusRefresh},
        {"renewal shared by two callers", 0, target(cognito::kGetTokensFromRefreshToken),
         ScriptedReply::json(200, tokens("renewed")), sharedRenewal},
        {"renewal before a folder load", 0, target(cognito::kGetTokensFromRefreshToken),
         ScriptedReply::json(200, tokens("renewed")), folderLoad},
        {"folders", 3600, FakeHttpServer::route("GET", "/team/t1/folders"), ScriptedReply::json(200, folders),
         folderLoad},
        {"email sign-in", std::nullopt, target(cognito::kInitiateAuth),
         ScriptedReply::json(200, tokens("new")), emailSignIn},
        {"account load of an email sign-in", std::nullopt, FakeHttpServer::route("POST", "/account/me"),
         ScriptedReply::json(200, QJsonObject{{"accountID", "acc-2"}}), emailSignIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The service, vault and default replies are all reset for each case.
        service.reset();
        vault = InMemorySessionVault();
        SetUp();
        server.on(target(cognito::kInitiateAuth), ScriptedReply::json(200, tokens("new")));
        server.on("GET", "/team/t1/folders", ScriptedReply::json(200, folders));
        if (c.secondsLeftOnToken) {
            startSignedIn(sessionExpiringIn(3600));
            leaveSecondsOnToken(*c.secondsLeftOnToken);
        } else {
            start();
        }
        // Only the request under test is held; everything before it is answered.
        server.on(c.held, ScriptedReply(c.reply).held());

        QCoro::Task<bool> caller = c.caller(*service);
        ASSERT_TRUE(server.waitForHeld(1));
        const qsizetype sentBefore = http.sentCount();
        const int writesBefore = vault.writes();
        const auto itemBefore = vault.item(Store::DataProtection);
        // The service is destroyed while its request waits for a reply.
        service.reset();

        // A request sent from here on would be a fault: answered at once, not held.
        server.on(c.held, c.reply);
        server.releaseHeld();
        // The caller must finish and report a correct end, even with its service gone.
        EXPECT_TRUE(awaitTask(std::move(caller)));
        EXPECT_EQ(http.sentCount(), sentBefore);
        EXPECT_EQ(vault.writes(), writesBefore);
        // After destruction, no request is sent and the vault sees no write and no change.
        EXPECT_EQ(vault.item(Store::DataProtection), itemBefore);
    }
}

// A session started without a chosen locale (LANG unset, "C", "POSIX") speaks
// the interface language to the service, never "C".
TEST(AccountServiceOptions, TheLocaleOfASessionWithoutOneIsTheInterfaceLanguages)
{
    ScopedEnvironment lcAll("LC_ALL", "C");
    ScopedEnvironment language("LANGUAGE", std::nullopt);
    // LC_ALL=C with no LANGUAGE gives "en_US", never "C".
    EXPECT_EQ(MacAccountAuthService::Options::fromEnvironment().localeIdentifier, QStringLiteral("en_US"));
    ScopedEnvironment chinese("LANGUAGE", "zh_CN");
    // LANGUAGE=zh_CN wins even while LC_ALL stays "C".
    EXPECT_EQ(MacAccountAuthService::Options::fromEnvironment().localeIdentifier, QStringLiteral("zh_CN"));
}

} // namespace
