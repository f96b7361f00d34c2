#pragma once

// The one object that knows who is signed in. It holds the session, keeps it in
// the SessionVault, hands out valid access tokens (renewing them through the
// identity provider), loads the account profile, teams and team folders from
// the Corvandle API, and runs the email sign-in. The browser sign-ins build on
// the seams under "Sign-in flows".
//
// Threading: main thread only. Every operation is a coroutine that resumes on
// the main thread; none of them throws. The published properties change only
// on the main thread, each announced by its NOTIFY signal after the change.
//
// Sessions: each sign-in and each restore starts a session, which a sign-out, a
// failed sign-in or the next sign-in ends (a token renewal keeps it). Work
// started for one session never goes on with another's credentials: a token
// renewal or an account load that finishes after its session ended writes
// nothing (not the session, the keychain, the profile or the teams), a later
// session never waits on it, and a token request that waited on it ends with
// `notSignedIn`.
//
// Lifetime (common/Lifetime.h): the service may be destroyed while its
// coroutines wait (a reply in flight at shut-down). Their requests still finish;
// the coroutines then end without touching the destroyed service, and a caller
// still awaiting one gets `cancelled` (or, for the operations without a result,
// just the end).

#include "account/AccountRecords.h"
#include "account/BrowserOpener.h"
#include "account/MacAuthError.h"
#include "account/SecureRandom.h"
#include "account/SessionVault.h"
#include "account/StoredSession.h"
#include "account/WebAuthSession.h"
#include "common/BuildSettings.h"
#include "common/Expected.h"
#include "common/HttpClient.h"
#include "common/Lifetime.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace corvandle::account {

class MacAccountAuthService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    // The profile as a MacAccountProfile, or an invalid QVariant while none is loaded.
    Q_PROPERTY(QVariant profile READ profileValue NOTIFY profileChanged)
    Q_PROPERTY(QList<corvandle::account::MacTeamWorkspace> teams READ teams NOTIFY teamsChanged)
    Q_PROPERTY(corvandle::account::TeamFolders foldersByTeamID READ foldersByTeamID NOTIFY foldersByTeamIDChanged)
    // Empty when there is no error.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isAwaitingBrowser READ isAwaitingBrowser NOTIFY isAwaitingBrowserChanged)

public:
    using Clock = std::function<QDateTime()>;

    struct Options {
        // Current time (UTC); tests fix it.
        Clock clock = [] { return QDateTime::currentDateTimeUtc(); };
        // Sent as "X-Corvandle-App-Version" on "account/me" when present.
        std::optional<QString> appVersion;
        // Sent as the "locale" of the identity provider's client metadata and as
        // the language of a team recording ("zh_CN").
        QString localeIdentifier;
        // A browser sign-in without a callback ends, silently, after this long.
        std::chrono::milliseconds browserSignInTimeLimit = WebAuthSession::kDefaultTimeLimit;
        // Defaults from the running application (version) and the user's locale
        // (localeIdentifier() of common/InterfaceLanguage.h).
        static Options fromEnvironment();
    };

    // A renewal starts when the token has this long or less left.
    static constexpr int kRenewalMarginSeconds = 120;

    // Starts restoring the stored session. The vault answers on the main thread
    // without holding it (at once when the answer is at hand, as in tests); a
    // session found is then applied (signed in at once, before any request) and
    // the account load starts from the event loop, after the constructor has
    // returned. A sign-in, sign-out or failed sign-in while the vault is asked
    // stands: the restore then changes nothing. `browser` shows the Apple and
    // Google sign-in pages; `random` makes the nonces, states, verifiers and
    // sign-up passwords. The four doors must outlive the service.
    MacAccountAuthService(HttpClient& http, SessionVault& vault, BrowserOpener& browser, SecureRandom& random,
                          BuildSettings settings, Options options = Options::fromEnvironment(),
                          QObject* parent = nullptr);
    ~MacAccountAuthService() override;

    // Published state.
    bool isSignedIn() const { return m_isSignedIn; }
    bool isBusy() const { return m_isBusy; }
    std::optional<MacAccountProfile> profile() const { return m_profile; }
    QList<MacTeamWorkspace> teams() const { return m_teams; }
    TeamFolders foldersByTeamID() const { return m_foldersByTeamID; }
    std::optional<QString> lastError() const { return m_lastError; }
    QVariant profileValue() const;
    QString lastErrorText() const { return m_lastError.value_or(QString()); }

    // True until the restore has read the stored session and applied what it
    // found; sessionRestoreFinished() marks its end. Until then a signed-out
    // state may still turn into a signed-in one.
    bool isRestoringSession() const { return m_restoringSession; }
    // True until the restore has ended and, when it found a session, the account
    // load it started (profile, teams) has ended too, whether or not that load
    // succeeded; accountRestoreFinished() marks its end. Work that needs the
    // profile at launch (a delivery) waits for it rather than fail for want of it.
    bool isRestoringAccount() const { return m_restoringAccount; }

    // The session held right now (none while signed out).
    std::optional<StoredSession> session() const { return m_session; }
    const BuildSettings& settings() const { return m_settings; }
    // The Corvandle API's base address.
    QUrl apiBaseURL() const { return m_settings.apiBaseURL; }
    QString localeIdentifier() const { return m_options.localeIdentifier; }

    // Forgets the session locally (no request) and clears all account state.
    void signOut();
    // Ends a failed sign-in: session and keychain item gone, signed out,
    // profile and teams cleared, `lastError` from the error. Folders stay.
    void resetAfterFailure(const AccountError& error);

    // Identifies the current session; none while signed out.
    using SessionKey = quint64;
    std::optional<SessionKey> sessionKey() const;

    // The access token for the service's authorization header, renewed first
    // when it expires within the margin. All callers share one renewal of the
    // session. `notSignedIn` without a session, or when the session this call
    // started with ended while it waited.
    QCoro::Task<Expected<QString, AccountError>> validAccessToken();
    // The same, for the session `key` names only: an operation that asks for
    // several tokens (a team delivery) takes the key with its first token and
    // gets `notSignedIn`, never another account's token, once that session ended.
    QCoro::Task<Expected<QString, AccountError>> validAccessToken(SessionKey key);

    // Loads the profile, then the team list (whose failure is not reported).
    QCoro::Task<Expected<void, AccountError>> refreshAccount();
    // Replaces `teams`; any failure leaves them as they were.
    QCoro::Task<> fetchTeams(QString accessToken);
    // `refreshAccount` with `isBusy` set; a failure goes to `lastError`.
    QCoro::Task<> refreshAccountStatus();
    // Replaces the team's entry of `foldersByTeamID`; failures are dropped.
    QCoro::Task<> loadFolders(QString teamID);

    // Identity provider: one JSON call. `target` is the full "X-Amz-Target".
    QCoro::Task<Expected<QJsonObject, AccountError>> cognitoRequest(QString target, QJsonObject body);
    // The session of an authentication reply, expiring from now.
    Expected<StoredSession, MacAuthError> makeSession(const QJsonObject& reply, const std::optional<QString>& email,
                                                      const QString& clientID,
                                                      const std::optional<QString>& fallbackRefreshToken) const;

    // --- Sign-in flows -------------------------------------------------------
    // Email and password sign-in. Ignored while another sign-in runs.
    QCoro::Task<> signIn(QString email, QString password);

    // The identity-provider username of an email account: "e_" and the first 40
    // hexadecimal digits of the SHA-256 of the normalized email.
    static QString emailUsername(const QString& normalizedEmail);
    // Trimmed of Unicode whitespace, lower-cased without regard to locale.
    static QString normalizedEmail(const QString& email);

    // Seams for every sign-in flow. beginSignIn() returns false (changing
    // nothing) while a sign-in runs; otherwise it marks one running, sets
    // `isBusy` and clears `lastError`. finishSignIn() ends it: with a session it
    // stores and saves it, loads the account and signs in (or resets on a failed
    // load); with `cancelled` it changes nothing; with any other error it
    // resets. Either way `isBusy` ends false.
    bool isSignInRunning() const { return m_signInRunning; }
    bool beginSignIn();
    QCoro::Task<> finishSignIn(Expected<StoredSession, AccountError> outcome);

    // Browser sign-ins (Apple through the service's web sign-in page, Google with
    // PKCE), both ending in the federated sign-in. Ignored while a sign-in runs.
    QCoro::Task<> signInWithApple();
    QCoro::Task<> signInWithGoogle();
    // Ends a browser sign-in that waits for its callback, silently, as closing
    // the page would; the views offer it while `isAwaitingBrowser` holds.
    void cancelBrowserSignIn();
    bool isAwaitingBrowser() const;
    // A callback URL that reached this instance (see DBusCallbackReceiver). Taken
    // only by a waiting browser sign-in whose scheme it carries; never logged.
    bool handleSignInCallback(const QUrl& callbackUrl);

    // Steps of the browser sign-ins.
    Expected<QString, AccountError> randomURLSafeString(int byteCount);
    // The page's redirect to `callbackScheme`; `cancelled` after a cancel or the
    // time limit, `networkFailure` when no browser could be started.
    QCoro::Task<Expected<QUrl, AccountError>> runWebAuthSession(QUrl url, QString callbackScheme);
    // Google's identity token for the authorization code.
    QCoro::Task<Expected<QString, AccountError>> exchangeGoogleCode(QString code, QString codeVerifier);
    // The user pool's session for a provider identity, signing the identity up
    // first when the pool does not know it. Changes no state of the service.
    QCoro::Task<Expected<StoredSession, AccountError>> federatedSignIn(QString provider, QString subject,
                                                                       QString identityToken, QString rawNonce,
                                                                       std::optional<QString> email);

    // --- Keychain --------------------------------------------------------------
    QCoro::Task<std::optional<StoredSession>> loadSessionFromKeychain(bool useDataProtectionKeychain);
    void saveSessionToKeychain(const StoredSession& session);
    void deleteSessionFromKeychain(bool useDataProtectionKeychain);

signals:
    void isSignedInChanged();
    void isBusyChanged();
    void profileChanged();
    void teamsChanged();
    void foldersByTeamIDChanged();
    void lastErrorChanged();
    void isAwaitingBrowserChanged();
    // Once, when the restore has ended (also when it found nothing).
    void sessionRestoreFinished();
    // Once, when isRestoringAccount() turns false.
    void accountRestoreFinished();

private:
    using PendingRenewal = PendingResult<Expected<StoredSession, AccountError>>;

    QCoro::Task<> restoreSession();
    void applyRestoredSession(const StoredSession& session);
    QCoro::Task<> loadAccountReportingFailure();
    QCoro::Task<> loadRestoredAccount();
    void finishAccountRestore();
    QCoro::Task<Expected<StoredSession, AccountError>> performTokenRefresh(StoredSession session,
                                                                           QString refreshToken);
    // Runs the renewal of the session `key` and hands its result to `pending`.
    QCoro::Task<> renew(StoredSession session, SessionKey key, PendingRenewal pending);
    static QCoro::Task<Expected<QString, AccountError>> notSignedInTask();
    HttpRequest apiRequest(QByteArray method, const QByteArray& encodedPath, const QString& token) const;
    void endSignIn();
    using BrowserSignInSteps = QCoro::Task<Expected<StoredSession, AccountError>> (MacAccountAuthService::*)();
    QCoro::Task<> runBrowserSignIn(BrowserSignInSteps steps);
    QCoro::Task<Expected<StoredSession, AccountError>> appleSignInSession();
    QCoro::Task<Expected<StoredSession, AccountError>> googleSignInSession();
    void updateBusy();
    // A new session, a sign-out or a reset: the earlier session has ended, its
    // work is stale, and its renewal is no one else's to wait on.
    void beginNewSession()
    {
        ++m_sessionKey;
        m_refreshTask.reset();
    }

    void setSignedIn(bool value);
    void setBusy(bool value);
    void setProfile(std::optional<MacAccountProfile> value);
    void setTeams(QList<MacTeamWorkspace> value);
    void setFoldersByTeamID(TeamFolders value);
    void setLastError(std::optional<QString> value);

    HttpClient& m_http;
    SessionVault& m_vault;
    BuildSettings m_settings;
    Options m_options;

    bool m_isSignedIn = false;
    bool m_isBusy = false;
    std::optional<MacAccountProfile> m_profile;
    QList<MacTeamWorkspace> m_teams;
    TeamFolders m_foldersByTeamID;
    std::optional<QString> m_lastError;

    std::optional<StoredSession> m_session;
    std::optional<PendingRenewal> m_refreshTask; // the current session's renewal in flight
    SessionKey m_sessionKey = 0;
    bool m_signInRunning = false;
    bool m_restoringSession = true;
    bool m_restoringAccount = true;
    int m_statusRefreshesRunning = 0;

    SecureRandom& m_random;
    WebAuthSession* m_webAuthSession = nullptr; // child; the browser sign-in's wait

    // Every coroutine watches it and, after each co_await, returns at once once
    // it has ended. Ended first thing in the destructor.
    Lifetime m_lifetime;
};

} // namespace corvandle::account
