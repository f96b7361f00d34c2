/*
 * Runs the account service's browser sign-in end to end against a loopback HTTP server that plays
 * the account API, the user pool and the identity provider. A scripted browser receives each
 * authorization page and builds a callback from that page's own state and nonce. A helper program
 * hands the callback on, and the bus receiver passes it to the service's handleSignInCallback.
 * Each test starts signInWithApple, signInWithGoogle or federatedSignIn and waits for its task. It
 * then checks the busy, signed-in and error state, the vault, and which pool operations and token
 * requests reached the server. resetBackend and createService rebuild the pieces, so the cases in
 * one loop start fresh.
 */
#include "account/DBusCallbackReceiver.h"
#include "account/MacAccountAuthService.h"
#include "account/SignInCrypto.h"
#include "account/GetrandomSecureRandom.h"
#include "account/XdgOpenBrowserOpener.h"
#include "common/QtHttpClient.h"

#include "ScriptedBrowser.h"
#include "support/AwaitTask.h"
#include "support/FakeBrowserLauncher.h"
#include "support/FakeFederatedProvider.h"
#include "support/FakeHttpServer.h"
#include "support/InMemorySessionVault.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimer>
#include <QUrlQuery>

using namespace corvandle;
using namespace corvandle::account;
using namespace corvandle::test;

namespace {

// The same client ID goes to the provider and into the service's settings, and expectSignedIn
// checks that the session carries it.
const QString kFederatedClientID = QStringLiteral("federatedclient00000000000a");
const QString kGoogleClientID =
    QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
// The dot-separated parts of the Google client ID in reverse order. Google redirects arrive as
// this scheme followed by ':/oauth2redirect'.
const QString kGoogleScheme =
    QStringLiteral("com.googleusercontent.apps.123456789012-abcdefghijklmnopqrstuvwxyz012345");
// AppleSignInSignsUpAnUnknownUser expects a sign-up password that starts with this 4-character
// prefix and is 36 characters long, so 32 characters follow the prefix.
const QString kSignUpPrefix = QStringLiteral("Xy7#");
const QString kAccountID = QStringLiteral("4b4e1c5e-2a53-4d47-9a59-3d6c2a1f0b11");

QString pageItem(const QUrl& page, const char* name)
{
    // Reads one decoded item from the authorization page the service opened. This is how the
    // scripted pages learn the state and nonce they echo back.
    return QUrlQuery(page).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// The identity token a provider issues for the page's nonce.
QString idTokenFor(const QUrl& page, QJsonObject claims)
{
    // Overwrites any nonce in the claims with the one the service put into this page, so each
    // token matches the attempt that opened the page.
    claims.insert(QStringLiteral("nonce"), pageItem(page, "nonce"));
    return FakeFederatedProvider::makeIdToken(claims);
}

const QJsonObject kAppleClaims{{QStringLiteral("sub"), QStringLiteral("001234.abcdef")},
                               {QStringLiteral("email"), QStringLiteral("ada@example.com")}};
// The pool user name expected for the Apple subject: 'apple', a dot, then the sub claim
// '001234.abcdef'. addPoolUser with this name makes the user known to the pool.
const QString kAppleUser = QStringLiteral("apple.001234.abcdef");
const QJsonObject kGoogleClaims{{QStringLiteral("sub"), QStringLiteral("1098765")},
                                {QStringLiteral("email"), QStringLiteral("grace@example.com")}};
const QString kGoogleUser = QStringLiteral("google.1098765");

// A running instance: the service, its account API and identity provider on a
// loopback server, and the bus receiver that hands callbacks from the
// browser-started program to the service.
class BrowserSignInTest : public ::testing::Test {
protected:
    // The receiver's callback reaches m_service through this, so a callback always goes to
    // whichever service the latest createService built.
    void SetUp() override
    {
        CORVANDLE_REQUIRE_TEST_ENV();
        resetBackend();
        auto started = m_receiver.start();
        ASSERT_TRUE(started) << started.error().toStdString();
    }

    // A fresh identity provider and account API, and a service talking to them.
    void resetBackend()
    {
        // The service is dropped before the provider and server it talks to, so no service
        // outlives the backend it points at.
        m_service.reset();
        m_provider.reset();
        m_server = std::make_unique<FakeHttpServer>();
        m_provider = std::make_unique<FakeFederatedProvider>(*m_server, kFederatedClientID);
        // Every /account/me request gets a fixed account ID and profile, and expectSignedIn checks
        // the profile's accountID against this reply.
        m_server->onRequest([](const RecordedRequest& r) { return r.path() == "/account/me"; },
                           [](const RecordedRequest&) {
                               return ScriptedReply::json(
                                   200, QJsonObject{{QStringLiteral("accountID"), kAccountID},
                                                    {QStringLiteral("profile"),
                                                     QJsonObject{{QStringLiteral("displayName"),
                                                                  QStringLiteral("Ada")}}}});
                           });
        m_server->on("GET", "/team/list", ScriptedReply::json(200, QJsonObject{{"teams", QJsonArray()}}));
        createService();
    }

    // By default the service gets the standard time limit, a getrandom-based random source and the
    // shared scripted browser. Tests pass a short limit, a broken random source or another opener
    // to steer one path.
    void createService(std::chrono::milliseconds timeLimit = WebAuthSession::kDefaultTimeLimit,
                       std::shared_ptr<SecureRandom> random = nullptr, std::shared_ptr<BrowserOpener> browser = nullptr)
    {
        // Every endpoint points at the loopback server. The web app base URL stays external, and
        // it shows up as the Apple page's redirect_uri with '/login/' appended.
        BuildSettings settings = BuildSettings::fromBuild();
        settings.apiBaseURL = m_server->baseUrl();
        settings.cognitoEndpointURL = m_server->url(QStringLiteral("/"));
        settings.appleAuthorizationEndpoint = m_server->url(QStringLiteral("/auth/authorize"));
        settings.googleAuthorizationEndpoint = m_server->url(QStringLiteral("/o/oauth2/v2/auth"));
        settings.googleTokenEndpoint = m_server->url(QString::fromLatin1(FakeFederatedProvider::kTokenPath));
        settings.webAppBaseURL = QUrl(QStringLiteral("https://app.corvandle.example"));
        settings.federatedClientID = kFederatedClientID;
        settings.googleClientID = kGoogleClientID;
        settings.googleCallbackScheme = kGoogleScheme;
        settings.signUpPasswordPrefix = kSignUpPrefix;

        MacAccountAuthService::Options options;
        // This locale is what the sign-up's locale attribute and the InitiateAuth ClientMetadata
        // are expected to carry.
        options.localeIdentifier = QStringLiteral("zh_CN");
        options.browserSignInTimeLimit = timeLimit;
        // The old service is destroyed before its browser and random source are replaced below,
        // since it was built with references to them.
        m_service.reset();
        // The doors outlive the service.
        m_serviceBrowser = browser ? std::move(browser) : m_browser;
        // The service receives plain references, so the shared pointers kept in these members are
        // what keep the opener and random source alive for the service's whole life.
        m_serviceRandom = random ? std::move(random) : std::make_shared<GetrandomSecureRandom>();
        m_service = std::make_unique<MacAccountAuthService>(m_http, m_vault, *m_serviceBrowser,
                                                            *m_serviceRandom, settings, options);
    }

    // The Apple page: signs the user in and redirects with this fragment, built
    // from the page's own state and nonce.
    void appleAnswers(std::function<QString(const QUrl& page)> fragment)
    {
        // Apple callbacks use the corvandlemac scheme and carry their parameters in the fragment,
        // not the query.
        m_browser->setScript([fragment](const QUrl& page) {
            return std::optional<QString>(QStringLiteral("corvandlemac://auth#") + fragment(page));
        });
    }

    // The Google page: issues a code for `claims` and redirects with this query.
    void googleAnswers(std::function<QString(const QUrl& page, const QString& code)> query,
                       QJsonObject claims = kGoogleClaims)
    {
        // Issues a provider code tied to this page and a token for the page's nonce, then
        // redirects with the query the test builds. The service later exchanges the code at the
        // token endpoint.
        m_browser->setScript([this, query, claims](const QUrl& page) {
            const QString code = m_provider->issueGoogleCode(page, idTokenFor(page, claims));
            return std::optional<QString>(kGoogleScheme + QStringLiteral(":/oauth2redirect?") + query(page, code));
        });
    }

    static QString encoded(const QString& value)
    {
        // Percent-encodes every reserved character, so a code holding '/' or '+' arrives in the
        // redirect query intact.
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    }

    // Signed in means all of these: idle, no error text, a session with the provider's access
    // token and the federated client ID, an item in the DataProtection store of the vault, and a
    // loaded profile.
    void expectSignedIn(const QString& email)
    {
        EXPECT_TRUE(m_service->isSignedIn());
        EXPECT_FALSE(m_service->isBusy());
        EXPECT_EQ(m_service->lastError(), std::nullopt);
        ASSERT_TRUE(m_service->session().has_value());
        EXPECT_EQ(m_service->session()->accessToken, QString::fromLatin1(FakeFederatedProvider::kAccessToken));
        EXPECT_EQ(m_service->session()->clientID, kFederatedClientID);
        EXPECT_EQ(m_service->session()->email, email);
        EXPECT_TRUE(m_vault.item(SessionVault::Store::DataProtection).has_value());
        ASSERT_TRUE(m_service->profile().has_value());
        EXPECT_EQ(m_service->profile()->accountID, kAccountID);
    }

    // A failure leaves the given error text, no session and nothing stored in the vault.
    void expectFailedWith(const QString& text)
    {
        EXPECT_FALSE(m_service->isSignedIn());
        EXPECT_FALSE(m_service->isBusy());
        EXPECT_EQ(m_service->lastError(), text);
        EXPECT_FALSE(m_service->session().has_value());
        EXPECT_FALSE(m_vault.item(SessionVault::Store::DataProtection).has_value());
    }

    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<FakeFederatedProvider> m_provider;
    QtHttpClient m_http;
    InMemorySessionVault m_vault;
    // Shared rather than owned, so createService can hand the service either this browser or
    // another opener while the tests keep scripting this one.
    std::shared_ptr<ScriptedBrowser> m_browser = std::make_shared<ScriptedBrowser>();
    std::shared_ptr<BrowserOpener> m_serviceBrowser;
    std::shared_ptr<SecureRandom> m_serviceRandom;
    std::unique_ptr<MacAccountAuthService> m_service;
    // Declared last, so it is destroyed before the service and backend members above it.
    DBusCallbackReceiver m_receiver{[this](const QUrl& url) { m_service->handleSignInCallback(url); }};
};

} // namespace

TEST_F(BrowserSignInTest, AppleSignInOfAKnownUser)
{
    m_provider->addPoolUser(kAppleUser);
    appleAnswers([](const QUrl& page) {
        return QStringLiteral("id_token=") + idTokenFor(page, kAppleClaims) + QStringLiteral("&state=")
            + pageItem(page, "state");
    });

    awaitTask(m_service->signInWithApple());

    expectSignedIn(QStringLiteral("ada@example.com"));
    // A known user takes two pool calls: InitiateAuth, then RespondToAuthChallenge. There is no
    // SignUp.
    EXPECT_EQ(m_provider->poolOperations(), (QStringList{"InitiateAuth", "RespondToAuthChallenge"}));
    ASSERT_EQ(m_browser->openedPages().size(), 1);
    const QUrl page = m_browser->openedPages().first();
    EXPECT_EQ(page.path(), QStringLiteral("/auth/authorize"));
    EXPECT_EQ(pageItem(page, "redirect_uri"), QStringLiteral("https://app.corvandle.example/login/"));
    // The page must carry a 64-character nonce and a state made of 'mac_' plus 22 more characters,
    // 26 in all.
    EXPECT_EQ(pageItem(page, "nonce").size(), 64);
    EXPECT_TRUE(pageItem(page, "state").startsWith(QStringLiteral("mac_")));
    EXPECT_EQ(pageItem(page, "state").size(), 26);
}

TEST_F(BrowserSignInTest, AppleSignInSignsUpAnUnknownUser)
{
    // The same parameters as the known-user test but with state first, so the order inside the
    // fragment does not matter.
    appleAnswers([](const QUrl& page) {
        return QStringLiteral("state=") + pageItem(page, "state") + QStringLiteral("&id_token=")
            + idTokenFor(page, kAppleClaims);
    });

    awaitTask(m_service->signInWithApple());

    expectSignedIn(QStringLiteral("ada@example.com"));
    // With no pool user, the first InitiateAuth fails, the service signs the user up, starts again
    // and then answers the challenge.
    EXPECT_EQ(m_provider->poolOperations(),
              (QStringList{"InitiateAuth", "SignUp", "InitiateAuth", "RespondToAuthChallenge"}));
    ASSERT_EQ(m_provider->signUpPasswords().size(), 1);
    EXPECT_TRUE(m_provider->signUpPasswords().first().startsWith(kSignUpPrefix));
    const QString password = m_provider->signUpPasswords().first();
    // 36 characters: the 4-character prefix plus 32 more.
    EXPECT_EQ(password.size(), 36);

    // The sign-up is found by its target header. Its body carries the built username, a single
    // locale attribute, and validation data holding the identity token and then the raw nonce.
    const auto signUps = m_server->requestsMatching(
        FakeHttpServer::headerIs("X-Amz-Target", "AWSCognitoIdentityProviderService.SignUp"));
    ASSERT_EQ(signUps.size(), 1);
    const QJsonObject signUp = signUps.first().json();
    EXPECT_EQ(signUp.value("Username").toString(), kAppleUser);
    EXPECT_EQ(signUp.value("UserAttributes").toArray(),
              (QJsonArray{QJsonObject{{"Name", "locale"}, {"Value", "zh_CN"}}}));
    const QJsonArray validation = signUp.value("ValidationData").toArray();
    ASSERT_EQ(validation.size(), 2);
    EXPECT_EQ(validation[0].toObject().value("Name").toString(), "identityToken");
    EXPECT_EQ(decodeJWTPayload(validation[0].toObject().value("Value").toString()).value("sub"),
              kAppleClaims.value("sub"));
    EXPECT_EQ(validation[1].toObject().value("Name").toString(), "rawNonce");
    // The throwaway password goes to the sign-up and nowhere else.
    for (const RecordedRequest& request : m_server->requests()) {
        // Only the sign-up request itself may contain the password bytes, and the stored vault
        // item below must not contain them either.
        if (request.json() != signUp) {
            EXPECT_FALSE(request.body.contains(password.toUtf8()));
        }
    }
    EXPECT_FALSE(m_vault.item(SessionVault::Store::DataProtection)->contains(password.toUtf8()));
}

TEST_F(BrowserSignInTest, AppleCallbackEndings)
{
    const QString verification = QStringLiteral("网络请求失败：Apple 登录校验失败，请重试。");
    const QString noSubject = QStringLiteral("网络请求失败：Apple 身份令牌缺少用户标识。");
    struct Case {
        const char* name;
        std::function<QString(const QUrl&)> fragment;
        std::optional<QString> lastError; // none: a silent ending
    };
    const auto token = [](const QUrl& page) { return idTokenFor(page, kAppleClaims); };
    const auto state = [](const QUrl& page) { return pageItem(page, "state"); };
    // Only user_cancelled_authorize ends silently. Any other error fails with its code even beside
    // a valid token. A state that differs, even only in case, or a missing state or token fails
    // verification. A token with no usable subject fails with its own text.
    const Case cases[] = {
        {"the user cancels on Apple's page",
         [](const QUrl&) { return QStringLiteral("error=user_cancelled_authorize"); }, std::nullopt},
        {"Apple reports another error, even beside a valid token",
         [&](const QUrl& p) { return "id_token=" + token(p) + "&state=" + state(p) + "&error=invalid_request"; },
         QStringLiteral("Apple 登录失败：invalid_request")},
        {"state differs only in case",
         [&](const QUrl& p) { return "id_token=" + token(p) + "&state=" + state(p).toUpper(); }, verification},
        {"state missing", [&](const QUrl& p) { return "id_token=" + token(p); }, verification},
        {"token empty", [&](const QUrl& p) { return "id_token=&state=" + state(p); }, verification},
        {"no parameters at all", [](const QUrl&) { return QString(); }, verification},
        {"token without subject",
         [&](const QUrl& p) {
             // A token with no sub, an empty sub, or text that is not a JWT at all ends with the
             // same missing-subject text.
             return "id_token=" + idTokenFor(p, {{"email", "ada@example.com"}}) + "&state=" + state(p);
         },
         noSubject},
        {"token with an empty subject",
         [&](const QUrl& p) { return "id_token=" + idTokenFor(p, {{"sub", ""}}) + "&state=" + state(p); },
         noSubject},
        {"token that is no JWT", [&](const QUrl& p) { return "id_token=garbage&state=" + state(p); }, noSubject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server->clearRequests();
        appleAnswers(c.fragment);
        awaitTask(m_service->signInWithApple());

        EXPECT_FALSE(m_service->isSignedIn());
        EXPECT_FALSE(m_service->isBusy());
        EXPECT_EQ(m_service->lastError(), c.lastError);
        // Every one of these endings comes before any request to the user pool.
        EXPECT_TRUE(m_provider->poolOperations().isEmpty());
    }
}

// A browser leaves "|", "{", "}" and "^" unencoded in the fragment. The callback
// must still reach the sign-in, which then ends as its parameters say; one the
// program refused would leave it waiting (here: cancelled once the program has
// exited, which ends silently).
TEST_F(BrowserSignInTest, AppleCallbackWithCharactersBrowsersLeaveUnencoded)
{
    // Queued, so each helper exit turns into a cancel on a later event-loop pass. The loop below
    // flushes it before the next case starts.
    QObject::connect(m_browser.get(), &ScriptedBrowser::callbackProgramFinished, m_service.get(),
                     [this] { m_service->cancelBrowserSignIn(); }, Qt::QueuedConnection);
    m_provider->addPoolUser(kAppleUser);
    struct Case {
        const char* name;
        std::function<QString(const QUrl&)> fragment;
        std::optional<QString> lastError; // none: signed in
    };
    // The characters in an unrelated parameter still let the sign-in succeed. Appended to the
    // state, they make the state mismatch, so verification fails.
    const Case cases[] = {
        {"an extra parameter holding them",
         [](const QUrl& p) {
             return "id_token=" + idTokenFor(p, kAppleClaims) + "&state=" + pageItem(p, "state") + "&x={a|b^c}";
         },
         std::nullopt},
        {"a state holding them",
         [](const QUrl& p) { return "id_token=" + idTokenFor(p, kAppleClaims) + "&state=" + pageItem(p, "state") + "|^"; },
         QStringLiteral("网络请求失败：Apple 登录校验失败，请重试。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // signOut clears the previous case's session, so isSignedIn reflects only this case.
        m_service->signOut();
        appleAnswers(c.fragment);
        // The count of exits before this attempt lets the wait below tell this case's helper exit
        // from earlier ones.
        const auto programsBefore = m_browser->callbackExitCodes().size();
        awaitTask(m_service->signInWithApple());
        EXPECT_EQ(m_service->lastError(), c.lastError);
        EXPECT_EQ(m_service->isSignedIn(), !c.lastError.has_value());

        // A sign-in that took the callback may end before the program that
        // handed it over has exited. That exit queues a cancel: it is
        // delivered now, so that it never reaches the next case's sign-in.
        ASSERT_TRUE(waitUntil([&] { return m_browser->callbackExitCodes().size() > programsBefore; }));
        QCoreApplication::sendPostedEvents();
        // Exit code 0 shows that the helper program accepted the callback despite the unencoded
        // characters.
        EXPECT_EQ(m_browser->callbackExitCodes().last(), 0);
    }
}

TEST_F(BrowserSignInTest, CancellingKeepsAnEarlierSignInAndClearsTheOldError)
{
    m_provider->addPoolUser(kAppleUser);
    appleAnswers([](const QUrl& page) {
        return "id_token=" + idTokenFor(page, kAppleClaims) + "&state=" + pageItem(page, "state");
    });
    awaitTask(m_service->signInWithApple());
    ASSERT_TRUE(m_service->isSignedIn());
    // Kept so the check at the end can show that the cancelled attempt left this same session in
    // place.
    const auto session = m_service->session();
    // A failed reload leaves a text behind.
    m_server->onRequest([](const RecordedRequest& r) { return r.path() == "/account/me"; },
                        [](const RecordedRequest&) {
                            return ScriptedReply::json(500, QJsonObject{{"message", "boom"}});
                        });
    // The reload hits the 500 reply and leaves its message as lastError, while the session stays.
    awaitTask(m_service->refreshAccountStatus());
    ASSERT_EQ(m_service->lastError(), QStringLiteral("账号校验失败：boom"));

    // The next attempt, cancelled through the service, clears the text and leaves
    // the signed-in state alone.
    m_browser->setScript([this](const QUrl&) {
        // The cancel is posted to the event loop rather than called here, so it arrives after the
        // page has been handed to the browser. The empty return means the page never redirects.
        QTimer::singleShot(0, m_service.get(), [this] { m_service->cancelBrowserSignIn(); });
        return std::optional<QString>();
    });
    awaitTask(m_service->signInWithGoogle());

    EXPECT_TRUE(m_service->isSignedIn());
    EXPECT_FALSE(m_service->isBusy());
    EXPECT_EQ(m_service->lastError(), std::nullopt);
    EXPECT_EQ(m_service->session(), session);
}

TEST_F(BrowserSignInTest, AnAbandonedBrowserPageEndsSilentlyAtTheTimeLimit)
{
    // A 50 ms limit makes the abandoned page expire quickly instead of at the default limit.
    createService(std::chrono::milliseconds(50));
    m_browser->setScript([](const QUrl&) { return std::optional<QString>(); });

    awaitTask(m_service->signInWithApple());

    EXPECT_FALSE(m_service->isBusy());
    EXPECT_FALSE(m_service->isSignedIn());
    EXPECT_EQ(m_service->lastError(), std::nullopt);
    // Expiry ends silently: no error, not busy, and no longer awaiting the browser.
    EXPECT_FALSE(m_service->isAwaitingBrowser());
    // The buttons work again.
    awaitTask(m_service->signInWithGoogle());
    // A second page opens, so the expired attempt no longer blocks new ones.
    EXPECT_EQ(m_browser->openedPages().size(), 2);
}

TEST_F(BrowserSignInTest, ASecondStartWhileThePageIsOpenDoesNothing)
{
    m_browser->setScript([](const QUrl&) { return std::optional<QString>(); });
    // The first task is kept and not awaited, so its page stays open and the service stays busy.
    auto first = m_service->signInWithApple();
    ASSERT_TRUE(m_service->isBusy());

    awaitTask(m_service->signInWithApple());
    awaitTask(m_service->signInWithGoogle());
    // Both further starts, even for the other provider, finish without opening a page while the
    // first attempt is pending.
    EXPECT_EQ(m_browser->openedPages().size(), 1);
    EXPECT_TRUE(m_service->isBusy());

    // Cancelling ends the first attempt, so its task can now complete and the service goes idle.
    m_service->cancelBrowserSignIn();
    awaitTask(std::move(first));
    EXPECT_FALSE(m_service->isBusy());
}

// The program quits (or drops the service) in the middle of a browser sign-in:
// the flow still ends, without touching the destroyed service or the keychain.
TEST_F(BrowserSignInTest, ASignInOutlivingItsServiceEndsWithoutTouchingIt)
{
    // Two moments to drop the service: while the page is still open, and while the server holds
    // the first InitiateAuth reply.
    struct Case {
        const char* name;
        bool pageAnswers; // false: the page stays open
        bool holdPool;    // the user pool's first reply comes after the service is gone
    };
    const Case cases[] = {
        {"page still open", false, false},
        {"user pool reply in flight", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetBackend();
        m_provider->addPoolUser(kAppleUser);
        if (c.pageAnswers) {
            appleAnswers([](const QUrl& page) {
                return QStringLiteral("id_token=") + idTokenFor(page, kAppleClaims)
                    + QStringLiteral("&state=") + pageItem(page, "state");
            });
        } else {
            m_browser->setScript([](const QUrl&) { return std::optional<QString>(); });
        }
        if (c.holdPool) {
            // A held reply is sent only at releaseHeld, which keeps the pool request in flight
            // while the service is reset.
            const ScriptedReply challenge = ScriptedReply::json(
                200, QJsonObject{{"ChallengeName", "CUSTOM_CHALLENGE"}, {"Session", "pool-session-1"}});
            m_server->on(
                FakeHttpServer::headerIs("X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"),
                ScriptedReply(challenge).held());
        }

        auto signIn = m_service->signInWithApple();
        if (c.holdPool)
            ASSERT_TRUE(m_server->waitForHeld(1));
        else
            ASSERT_TRUE(m_service->isAwaitingBrowser());
        // The service is destroyed first and the held reply released after, so that reply arrives
        // with no service left to handle it.
        m_service.reset();
        m_server->releaseHeld();

        awaitTask(std::move(signIn));
        EXPECT_FALSE(m_vault.item(SessionVault::Store::DataProtection).has_value());
        // Only the held InitiateAuth was sent, with nothing after it once the service was gone.
        // When the page never answered, no pool call was made at all.
        EXPECT_EQ(m_provider->poolOperations(), c.holdPool ? QStringList{"InitiateAuth"} : QStringList{});
    }
}

// The desktop's launcher reports a page it could not show only by its exit
// status: the sign-in ends then, not at its time limit (the default 10 minutes
// here, far beyond the wait of awaitTask).
TEST_F(BrowserSignInTest, ABrowserThatCannotStartFailsWithTheWindowText)
{
    // Built with 3; the first case runs it as the xdg-open program.
    FakeBrowserLauncher noBrowser(3);
    ASSERT_TRUE(noBrowser.isValid());
    const struct {
        const char* name;
        std::function<std::shared_ptr<BrowserOpener>()> browser;
    } cases[] = {
        {"xdg-open finds no browser",
         [&] { return std::make_shared<XdgOpenBrowserOpener>(noBrowser.program()); }},
        {"no xdg-open", [] { return std::make_shared<XdgOpenBrowserOpener>(QStringLiteral("/nonexistent/xdg-open")); }},
        {"a browser that refuses at once",
         [this] {
             // Makes the scripted browser refuse pages at once. m_browser is shared, so this
             // setting stays for the rest of the test.
             m_browser->setUnavailable(true);
             return m_browser;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        createService(WebAuthSession::kDefaultTimeLimit, nullptr, c.browser());
        awaitTask(m_service->signInWithApple());
        // Each of the three launch failures ends with the same text and nothing stored.
        expectFailedWith(QStringLiteral("网络请求失败：无法启动 Google 登录窗口。"));
        EXPECT_FALSE(m_service->isAwaitingBrowser());
    }
    // Only the first case runs the fake launcher, and it runs exactly once.
    EXPECT_EQ(noBrowser.runs().size(), 1);
}

TEST_F(BrowserSignInTest, ABrokenRandomGeneratorFailsBeforeAnyPageOpens)
{
    class BrokenRandom final : public SecureRandom {
        // fill reports failure for every request, so no state or nonce can be drawn.
        bool fill(std::span<std::byte>) override { return false; }
    };
    createService(WebAuthSession::kDefaultTimeLimit, std::make_shared<BrokenRandom>());
    awaitTask(m_service->signInWithApple());
    expectFailedWith(QStringLiteral("网络请求失败：安全随机数生成失败"));
    awaitTask(m_service->signInWithGoogle());
    expectFailedWith(QStringLiteral("网络请求失败：安全随机数生成失败"));
    // Both providers fail before any page is opened.
    EXPECT_TRUE(m_browser->openedPages().isEmpty());
}

TEST_F(BrowserSignInTest, GoogleSignInWithPkce)
{
    m_provider->addPoolUser(kGoogleUser);
    // The code is percent-encoded into the redirect, and the scope comes back with %20 for its
    // space.
    googleAnswers([](const QUrl& page, const QString& code) {
        return "state=" + pageItem(page, "state") + "&code=" + encoded(code) + "&scope=email%20openid";
    });

    awaitTask(m_service->signInWithGoogle());

    expectSignedIn(QStringLiteral("grace@example.com"));
    EXPECT_EQ(m_provider->poolOperations(), (QStringList{"InitiateAuth", "RespondToAuthChallenge"}));
    const QUrl page = m_browser->openedPages().first();
    // Nine query items, as the protocol test fixes. The code challenge has 43 characters, the
    // unpadded base64url length of a 32-byte SHA-256 digest that S256 uses.
    EXPECT_EQ(QUrlQuery(page).queryItems().size(), 9);
    EXPECT_EQ(pageItem(page, "redirect_uri"), kGoogleScheme + QStringLiteral(":/oauth2redirect"));
    EXPECT_EQ(pageItem(page, "state").size(), 22);
    EXPECT_EQ(pageItem(page, "code_challenge").size(), 43);
    // The code holds "+" and "/": the exchange only succeeds when the form body
    // encodes them, since a form decoder reads a bare "+" as a space.
    ASSERT_EQ(m_provider->tokenRequests().size(), 1);
    EXPECT_TRUE(m_provider->tokenRequests().first().body.contains("code=4%2F0A%2Bcode%2F"));
}

TEST_F(BrowserSignInTest, GoogleCallbackEndings)
{
    const QString verification = QStringLiteral("网络请求失败：Google 登录校验失败，请重试。");
    struct Case {
        const char* name;
        std::function<QString(const QUrl&, const QString&)> query;
        std::optional<QString> lastError;
        bool exchanges;
    };
    const auto state = [](const QUrl& page) { return pageItem(page, "state"); };
    // Only access_denied ends silently, and another error fails with its own code. A forged state
    // or a missing or empty code fails verification. None of these exchanges the code. A bare
    // 'error' is ignored and only the first state is compared, so the last case signs in.
    const Case cases[] = {
        {"the user denies access", [](const QUrl&, const QString&) { return QStringLiteral("error=access_denied"); },
         std::nullopt, false},
        {"another error beside a valid code",
         [&](const QUrl& p, const QString& c) { return "state=" + state(p) + "&code=" + encoded(c) + "&error=x"; },
         QStringLiteral("Google 登录失败：x"), false},
        {"state differs",
         [](const QUrl&, const QString& c) { return "state=forged&code=" + encoded(c); }, verification, false},
        {"code missing", [&](const QUrl& p, const QString&) { return "state=" + state(p); }, verification, false},
        {"code empty", [&](const QUrl& p, const QString&) { return "state=" + state(p) + "&code="; }, verification,
         false},
        {"an error without value is ignored; the first state counts",
         [&](const QUrl& p, const QString& c) {
             return "error&state=" + state(p) + "&state=forged&code=" + encoded(c);
         },
         std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server->clearRequests();
        // Signing out and re-adding the pool user before every case lets the last case sign in
        // whatever the earlier ones left behind.
        m_service->signOut();
        m_provider->addPoolUser(kGoogleUser);
        googleAnswers(c.query);
        awaitTask(m_service->signInWithGoogle());

        EXPECT_FALSE(m_service->isBusy());
        EXPECT_EQ(m_service->lastError(), c.lastError);
        EXPECT_EQ(m_service->isSignedIn(), c.exchanges);
        // The token endpoint is called only when the callback has passed every check.
        EXPECT_EQ(m_provider->tokenRequests().size(), c.exchanges ? 1 : 0);
    }
}

TEST_F(BrowserSignInTest, GoogleTokenExchangeFailures)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
        QString lastError;
    };
    // An error_description wins over other text. A reply with no id_token, or an empty one, fails
    // with the reply's message when it has one, else with a fixed text. A bodyless 503 gets that
    // fixed text too.
    const Case cases[] = {
        {"refused with a description",
         ScriptedReply::json(400, QJsonObject{{"error", "invalid_grant"}, {"error_description", "Bad code."}}),
         QStringLiteral("Google 登录失败：Bad code.")},
        {"answered without a token", ScriptedReply::json(200, QJsonObject{{"access_token", "ya29"}}),
         QStringLiteral("Google 登录失败：无法换取 Google 身份令牌")},
        {"answered with an empty token and a message",
         ScriptedReply::json(200, QJsonObject{{"id_token", ""}, {"message", "m"}}),
         QStringLiteral("Google 登录失败：m")},
        {"server error without a body", ScriptedReply::raw(503, QByteArray(), QByteArray()),
         QStringLiteral("Google 登录失败：无法换取 Google 身份令牌")},
    };
    googleAnswers([](const QUrl& page, const QString& code) {
        return "state=" + pageItem(page, "state") + "&code=" + encoded(code);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case scripts the token endpoint's reply before its attempt.
        m_server->on("POST", FakeFederatedProvider::kTokenPath, c.reply);
        awaitTask(m_service->signInWithGoogle());
        expectFailedWith(c.lastError);
    }
    // No exchange failure goes on to the user pool.
    EXPECT_TRUE(m_provider->poolOperations().isEmpty());
}

TEST_F(BrowserSignInTest, GoogleTokenWithoutSubject)
{
    googleAnswers(
        [](const QUrl& page, const QString& code) { return "state=" + pageItem(page, "state") + "&code=" + encoded(code); },
        QJsonObject{{"email", "grace@example.com"}});
    awaitTask(m_service->signInWithGoogle());
    expectFailedWith(QStringLiteral("网络请求失败：Google 身份令牌缺少用户标识。"));
}

TEST_F(BrowserSignInTest, FederatedSignInRequests)
{
    m_provider->addPoolUser(kGoogleUser);
    // The token's nonce is the SHA-256 hex string of the raw nonce that federatedSignIn is given
    // below.
    const QString token = FakeFederatedProvider::makeIdToken(
        {{"sub", "1098765"}, {"nonce", sha256HexString(QStringLiteral("raw-nonce"))}});

    // federatedSignIn returns the session without storing it, and the email passed in ends up only
    // in that session.
    const auto session = awaitTask(m_service->federatedSignIn(QStringLiteral("google"), QStringLiteral("1098765"),
                                                              token, QStringLiteral("raw-nonce"),
                                                              QStringLiteral("secret-mail@example.com")));

    ASSERT_TRUE(session.hasValue()) << session.error().localizedDescription().toStdString();
    EXPECT_EQ(session->email, QStringLiteral("secret-mail@example.com"));
    EXPECT_EQ(session->refreshToken, QString::fromLatin1(FakeFederatedProvider::kRefreshToken));
    EXPECT_FALSE(m_service->isSignedIn()); // storing it is the caller's
    const auto& requests = m_server->requests();
    // Exactly two requests: InitiateAuth carrying the locale in ClientMetadata, then
    // RespondToAuthChallenge whose ANSWER is the compact JSON of token, provider and raw nonce.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].json().value("ClientMetadata").toObject().value("locale").toString(), "zh_CN");
    const QJsonObject responses = requests[1].json().value("ChallengeResponses").toObject();
    EXPECT_EQ(responses.value("USERNAME").toString(), kGoogleUser);
    EXPECT_EQ(responses.value("ANSWER").toString(),
              QStringLiteral(R"({"identityToken":"%1","provider":"google","rawNonce":"raw-nonce"})").arg(token));
    // The email passed in must appear in no request body.
    for (const RecordedRequest& request : requests)
        EXPECT_FALSE(request.body.contains("secret-mail")) << request.body.toStdString();
}

TEST_F(BrowserSignInTest, FederatedSignInFailures)
{
    // One token serves every case, and it is bound to the raw nonce 'n' passed below.
    const QString token = FakeFederatedProvider::makeIdToken({{"sub", "1098765"}, {"nonce", sha256HexString("n")}});
    const auto target = [](const char* operation) {
        return FakeHttpServer::headerIs("X-Amz-Target", QByteArray("AWSCognitoIdentityProviderService.") + operation);
    };
    const QString noChallenge = QStringLiteral("网络请求失败：认证服务未返回预期的安全质询。");
    struct Case {
        const char* name;
        std::function<void()> script;
        QStringList operations;
        std::optional<QString> error; // none: the sign-in succeeds
    };
    // Each case scripts the server and names the pool calls expected. A refused SignUp surfaces
    // its message. A user still unknown after SignUp fails with no second SignUp, and other start
    // failures skip SignUp. Replies without the custom challenge and a session fail with
    // noChallenge, and a refused answer fails with the not-authorized text.
    const Case cases[] = {
        {"sign-up refused",
         [&] {
             m_server->on(target("SignUp"), ScriptedReply::json(400, QJsonObject{{"message", "User already exists"}})
                                               .withHeader("x-amzn-ErrorType", "UsernameExistsException"));
         },
         {"InitiateAuth", "SignUp"}, QStringLiteral("User already exists")},
        {"still unknown after the sign-up: no second sign-up",
         [&] { m_server->on(target("SignUp"), ScriptedReply::json(200, QJsonObject{{"UserConfirmed", true}})); },
         {"InitiateAuth", "SignUp", "InitiateAuth"}, QStringLiteral("邮箱或密码不正确，请重试。")},
        {"other failure of the start: no sign-up",
         [&] { m_server->on(target("InitiateAuth"), ScriptedReply::raw(500, QByteArray(), QByteArray())); },
         {"InitiateAuth"}, QStringLiteral("登录失败（HTTP 500）")},
        {"tokens without a challenge",
         [&] {
             m_provider->addPoolUser(kGoogleUser);
             m_server->on(target("InitiateAuth"),
                         ScriptedReply::json(200, QJsonObject{{"AuthenticationResult",
                                                               QJsonObject{{"AccessToken", "a"}}}}));
         },
         {"InitiateAuth"}, noChallenge},
        {"another challenge",
         [&] {
             m_provider->addPoolUser(kGoogleUser);
             m_server->on(target("InitiateAuth"),
                         ScriptedReply::json(200, QJsonObject{{"ChallengeName", "SMS_MFA"}, {"Session", "pool-session-1"}}));
         },
         {"InitiateAuth"}, noChallenge},
        {"challenge without a session",
         [&] {
             m_provider->addPoolUser(kGoogleUser);
             m_server->on(target("InitiateAuth"), ScriptedReply::json(200, QJsonObject{{"ChallengeName", "CUSTOM_CHALLENGE"}}));
         },
         {"InitiateAuth"}, noChallenge},
        {"challenge without parameters answers for the built username",
         [&] {
             // The challenge carries no parameters, so the answer uses the username built from
             // provider and subject, and the sign-in succeeds.
             m_provider->addPoolUser(kGoogleUser);
             m_server->on(target("InitiateAuth"),
                         ScriptedReply::json(200, QJsonObject{{"ChallengeName", "CUSTOM_CHALLENGE"},
                                                              {"Session", "pool-session-1"}}));
         },
         {"InitiateAuth", "RespondToAuthChallenge"}, std::nullopt},
        {"answer refused",
         [&] {
             m_provider->addPoolUser(kGoogleUser);
             m_server->on(target("RespondToAuthChallenge"),
                         ScriptedReply::json(400, QJsonObject{{"message", "Incorrect username or password."}})
                             .withHeader("x-amzn-ErrorType", "NotAuthorizedException"));
         },
         {"InitiateAuth", "RespondToAuthChallenge"}, QStringLiteral("邮箱或密码不正确，请重试。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh backend for each case drops the pool users and scripted replies of the case
        // before.
        resetBackend();
        c.script();
        const auto session = awaitTask(m_service->federatedSignIn(QStringLiteral("google"), QStringLiteral("1098765"),
                                                                  token, QStringLiteral("n"), std::nullopt));
        // The exact list of pool operations shows where each failure stopped the flow.
        EXPECT_EQ(m_provider->poolOperations(), c.operations);
        if (c.error) {
            ASSERT_FALSE(session.hasValue());
            EXPECT_EQ(session.error().localizedDescription(), *c.error);
        } else {
            EXPECT_TRUE(session.hasValue());
        }
    }
}
