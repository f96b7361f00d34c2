/*
 * Runs the account service's work: restoring the stored session from the vault, handing out access
 * tokens that are renewed through the identity provider, loading the profile, teams and folders
 * from the account API, and the email sign-in. Each coroutine takes a Lifetime watch and checks it
 * after every co_await, and most also compare m_sessionKey with the value they captured, so a
 * result that arrives after destruction or after the session changed is dropped as cancelled. A
 * session enters only through applyRestoredSession or finishSignIn, and each calls beginNewSession
 * right after storing it. Published state changes only through the setters, which go through
 * publish with the matching NOTIFY signal.
 */
#include "account/MacAccountAuthService.h"

#include "account/AccountApi.h"
#include "account/IdentityProvider.h"
#include "account/SignInCrypto.h"
#include "common/InterfaceLanguage.h"
#include "common/Publish.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

#include <utility>

#include <coroutine>
#include <vector>

namespace corvandle::account {

namespace {

using namespace std::chrono_literals;

// Applied only to identity-provider calls in cognitoRequest; the account API requests below set no
// timeout of their own here.
constexpr auto kRequestTimeout = 60s;

// The session changed or the service went away while the work ran: the
// result is dropped silently, as a cancel is.
AccountError superseded()
{
    // Callers such as loadAccountReportingFailure and finishSignIn test isCancelled, so this
    // result reaches neither lastError nor a reset.
    return MacAuthError::cancelled();
}

// Only a NotHttp failure becomes a networkFailure carrying the caller's text; every other
// transport error keeps its own message as a SystemError.
AccountError fromHttpError(const HttpError& error, const char16_t* notHttpText)
{
    if (error.kind == HttpError::Kind::NotHttp)
        return MacAuthError::networkFailure(QString::fromUtf16(notHttpText));
    return SystemError{error.message};
}

} // namespace

// appVersion stays absent when the application reports an empty version, so refreshAccount then
// sends no version header.
MacAccountAuthService::Options MacAccountAuthService::Options::fromEnvironment()
{
    Options options;
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        options.appVersion = version;
    options.localeIdentifier = corvandle::localeIdentifier();
    return options;
}

// m_webAuthSession reads m_options, which is declared, and so initialised, before it; as a child
// of this it is deleted with the service. restoreSession is started last because its first vault
// read may answer at once and so run on inside the constructor.
MacAccountAuthService::MacAccountAuthService(HttpClient& http, SessionVault& vault, BrowserOpener& browser,
                                             SecureRandom& random, BuildSettings settings, Options options,
                                             QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_vault(vault)
    , m_settings(std::move(settings))
    , m_options(std::move(options))
    , m_random(random)
    , m_webAuthSession(new WebAuthSession(browser, m_options.browserSignInTimeLimit, this))
{
    // Signal to signal: each pendingChanged of the web session is re-emitted as
    // isAwaitingBrowserChanged.
    connect(m_webAuthSession, &WebAuthSession::pendingChanged, this,
            &MacAccountAuthService::isAwaitingBrowserChanged);
    restoreSession();
}

MacAccountAuthService::~MacAccountAuthService()
{
    // Before any member goes: a coroutine resumed from here on must not use them.
    m_lifetime.end();
}

// --- State -------------------------------------------------------------------

void MacAccountAuthService::setSignedIn(bool value)
{
    // Each of the six setters hands its member, the new value and the member's change signal to
    // publish.
    publish(this, m_isSignedIn, value, &MacAccountAuthService::isSignedInChanged);
}

void MacAccountAuthService::setBusy(bool value)
{
    publish(this, m_isBusy, value, &MacAccountAuthService::isBusyChanged);
}

void MacAccountAuthService::setProfile(std::optional<MacAccountProfile> value)
{
    publish(this, m_profile, std::move(value), &MacAccountAuthService::profileChanged);
}

void MacAccountAuthService::setTeams(QList<MacTeamWorkspace> value)
{
    publish(this, m_teams, std::move(value), &MacAccountAuthService::teamsChanged);
}

void MacAccountAuthService::setFoldersByTeamID(TeamFolders value)
{
    publish(this, m_foldersByTeamID, std::move(value), &MacAccountAuthService::foldersByTeamIDChanged);
}

void MacAccountAuthService::setLastError(std::optional<QString> value)
{
    publish(this, m_lastError, std::move(value), &MacAccountAuthService::lastErrorChanged);
}

// --- Keychain ----------------------------------------------------------------

namespace {
// true picks the data-protection store, false the legacy one.
SessionVault::Store storeFor(bool useDataProtectionKeychain)
{
    return useDataProtectionKeychain ? SessionVault::Store::DataProtection : SessionVault::Store::Legacy;
}
} // namespace

// An absent item gives no session; present data is returned as StoredSession::fromJson makes it.
QCoro::Task<std::optional<StoredSession>> MacAccountAuthService::loadSessionFromKeychain(bool useDataProtectionKeychain)
{
    const std::optional<QByteArray> data = co_await m_vault.read(storeFor(useDataProtectionKeychain));
    if (!data)
        co_return std::nullopt;
    co_return StoredSession::fromJson(*data);
}

void MacAccountAuthService::saveSessionToKeychain(const StoredSession& session)
{
    // Written over the old item rather than after deleting it: a write that
    // fails then keeps the previous session instead of leaving none.
    const QByteArray json = session.toJson();
    // Only an Accepted write to the data-protection store removes the legacy copy; any other
    // status writes the legacy store instead.
    if (m_vault.write(SessionVault::Store::DataProtection, json) == SessionVault::WriteStatus::Accepted) {
        m_vault.erase(SessionVault::Store::Legacy);
        return;
    }
    m_vault.write(SessionVault::Store::Legacy, json);
}

void MacAccountAuthService::deleteSessionFromKeychain(bool useDataProtectionKeychain)
{
    m_vault.erase(storeFor(useDataProtectionKeychain));
}

// --- Restore, reset, sign-out ------------------------------------------------

QCoro::Task<> MacAccountAuthService::restoreSession()
{
    const Lifetime::Watch alive = m_lifetime.watch();
    // What the user did while the vault was asked is newer than what it holds.
    const SessionKey startedWith = m_sessionKey;
    // Stale when the key moved (any beginNewSession: a finished sign-in, sign-out or reset) or
    // when a sign-in is running, which has not yet moved the key.
    const auto superseded = [this, startedWith] { return m_sessionKey != startedWith || m_signInRunning; };

    // The data-protection store is read first; the legacy store only when that gave nothing.
    std::optional<StoredSession> session = co_await loadSessionFromKeychain(true);
    if (alive.ended())
        co_return;
    if (!session && !superseded()) {
        session = co_await loadSessionFromKeychain(false);
        if (alive.ended())
            co_return;
        // Found only in the legacy store: moved to the current one.
        if (session && !superseded())
            saveSessionToKeychain(*session);
    }
    // A session found but stale is neither applied nor saved nor erased.
    const bool applied = session && !superseded();
    if (applied)
        applyRestoredSession(*session);
    // The flag turns false before the signal, so a slot reading isRestoringSession sees the end.
    // With nothing applied the account restore ends here; otherwise loadRestoredAccount ends it
    // once the load is over.
    m_restoringSession = false;
    emit sessionRestoreFinished();
    if (!applied)
        finishAccountRestore();
}

// Signed in from the stored token alone; a failed account load afterwards only reaches lastError
// and does not sign out.
void MacAccountAuthService::applyRestoredSession(const StoredSession& session)
{
    m_session = session;
    beginNewSession();
    setSignedIn(true);
    // After the constructor has returned, so its owner can connect first.
    QTimer::singleShot(0, this, [this] { loadRestoredAccount(); });
}

QCoro::Task<> MacAccountAuthService::loadRestoredAccount()
{
    const Lifetime::Watch alive = m_lifetime.watch();
    co_await loadAccountReportingFailure();
    if (alive.ended())
        co_return;
    finishAccountRestore();
}

void MacAccountAuthService::finishAccountRestore()
{
    // std::exchange makes this run once: the first call clears the flag and emits, later calls
    // return.
    if (!std::exchange(m_restoringAccount, false))
        return;
    emit accountRestoreFinished();
}

QCoro::Task<> MacAccountAuthService::loadAccountReportingFailure()
{
    const Lifetime::Watch alive = m_lifetime.watch();
    const auto loaded = co_await refreshAccount();
    if (alive.ended())
        co_return;
    // Cancelled results, i.e. superseded work, are kept out of lastError.
    if (!loaded && !loaded.error().isCancelled())
        setLastError(loaded.error().localizedDescription());
}

void MacAccountAuthService::resetAfterFailure(const AccountError& error)
{
    // beginNewSession precedes the erases and setters, so any work awaiting under the old key
    // finds it stale when it next resumes.
    m_session.reset();
    beginNewSession();
    deleteSessionFromKeychain(true);
    deleteSessionFromKeychain(false);
    setSignedIn(false);
    setProfile(std::nullopt);
    setTeams({});
    setLastError(error.localizedDescription());
}

void MacAccountAuthService::signOut()
{
    // The session is dropped and the key moved first, so a renewal or account load in flight
    // writes neither session, keychain nor profile when it resumes.
    m_session.reset();
    beginNewSession();
    setSignedIn(false);
    setProfile(std::nullopt);
    setTeams({});
    setFoldersByTeamID({});
    setLastError(std::nullopt);
    deleteSessionFromKeychain(true);
    deleteSessionFromKeychain(false);
}

// --- Access token ------------------------------------------------------------

QVariant MacAccountAuthService::profileValue() const
{
    return m_profile ? QVariant::fromValue(*m_profile) : QVariant();
}

std::optional<MacAccountAuthService::SessionKey> MacAccountAuthService::sessionKey() const
{
    // A key is reported only while a session is held; m_sessionKey itself keeps counting across
    // sign-outs.
    if (!m_session)
        return std::nullopt;
    return m_sessionKey;
}

// Not a coroutine: without a session it returns a ready notSignedIn task; otherwise it forwards
// the current key, tying the token to the session held at call time.
QCoro::Task<Expected<QString, AccountError>> MacAccountAuthService::validAccessToken()
{
    if (!m_session)
        return notSignedInTask();
    return validAccessToken(m_sessionKey);
}

QCoro::Task<Expected<QString, AccountError>> MacAccountAuthService::notSignedInTask()
{
    co_return unexpected(AccountError(MacAuthError::notSignedIn()));
}

QCoro::Task<Expected<QString, AccountError>> MacAccountAuthService::validAccessToken(SessionKey key)
{
    if (!m_session || key != m_sessionKey)
        co_return unexpected(AccountError(MacAuthError::notSignedIn()));
    // A copy, since m_session may be replaced while this coroutine waits.
    const StoredSession current = *m_session;
    // Kept when it expires later than now plus 120 s: at 10:00:00 a token expiring 10:02:01 is
    // returned as is, one expiring 10:02:00 is renewed.
    if (current.expiresAt > m_options.clock().addSecs(kRenewalMarginSeconds))
        co_return QString(current.accessToken);
    // Without a refresh token the near-expired or expired access token is returned rather than an
    // error.
    if (!current.refreshToken || current.refreshToken->isEmpty())
        co_return QString(current.accessToken);

    // Only the first caller starts renew(); later callers of the same session find m_refreshTask
    // set and await the same renewal. beginNewSession resets it, so a new session starts its own.
    if (!m_refreshTask) {
        m_refreshTask = PendingRenewal();
        renew(current, key, *m_refreshTask);
    }
    // Held in a local because renew or beginNewSession may reset m_refreshTask while this waits.
    const PendingRenewal renewal = *m_refreshTask;
    const Lifetime::Watch alive = m_lifetime.watch();
    const auto result = co_await renewal;
    if (alive.ended())
        co_return unexpected(superseded());
    // Signed out, or another account signed in, while the renewal ran: this
    // call belonged to a session that is gone, and must not go on with another.
    if (!m_session || key != m_sessionKey)
        co_return unexpected(AccountError(MacAuthError::notSignedIn()));
    if (!result)
        co_return unexpected(AccountError(result.error()));
    co_return QString(result.value().accessToken);
}

QCoro::Task<> MacAccountAuthService::renew(StoredSession session, SessionKey key, PendingRenewal pending)
{
    const Lifetime::Watch alive = m_lifetime.watch();
    // The session and refresh token are taken by value, so later changes to m_session cannot alter
    // the request.
    auto result = co_await performTokenRefresh(session, *session.refreshToken);
    if (!alive.ended()) {
        // A renewal of a session that has ended stores nothing.
        if (result && m_session && key == m_sessionKey) {
            m_session = result.value();
            saveSessionToKeychain(result.value());
        }
        // Cleared only if it is still this renewal; a later session's renewal there is left alone.
        if (m_refreshTask == pending)
            m_refreshTask.reset();
    }
    // Set in every case, even after destruction, so every waiter resumes; those resuming after
    // destruction see alive ended and return cancelled.
    pending.set(std::move(result));
}

QCoro::Task<Expected<StoredSession, AccountError>> MacAccountAuthService::performTokenRefresh(StoredSession session,
                                                                                              QString refreshToken)
{
    const QJsonObject body{
        {QStringLiteral("ClientId"), session.clientID},
        {QStringLiteral("RefreshToken"), refreshToken},
    };
    const Lifetime::Watch alive = m_lifetime.watch();
    const auto reply = co_await cognitoRequest(QString::fromLatin1(cognito::kGetTokensFromRefreshToken), body);
    if (alive.ended())
        co_return unexpected(superseded());
    if (!reply)
        co_return unexpected(AccountError(reply.error()));
    // Email and client id come from the session being renewed, so the renewed session keeps them;
    // the refresh token sent goes along as makeSession's fallbackRefreshToken.
    auto made = makeSession(reply.value(), session.email, session.clientID, refreshToken);
    if (!made)
        co_return unexpected(AccountError(made.error()));
    co_return StoredSession(made.value());
}

// --- Identity provider -------------------------------------------------------

QCoro::Task<Expected<QJsonObject, AccountError>> MacAccountAuthService::cognitoRequest(QString target,
                                                                                      QJsonObject body)
{
    // Outcomes map in this order: transport failure through fromHttpError, a status outside
    // 200-299 through identityProviderError, unparsable JSON as wrongFormat, and valid JSON that
    // is not an object as networkFailure.
    HttpRequest request;
    request.method = "POST";
    request.url = m_settings.cognitoEndpointURL;
    request.timeout = kRequestTimeout;
    request.headers = {
        {"Content-Type", "application/x-amz-json-1.1"},
        {"X-Amz-Target", target.toUtf8()},
    };
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);

    const Lifetime::Watch alive = m_lifetime.watch();
    const HttpResult sent = co_await m_http.send(std::move(request));
    if (alive.ended())
        co_return unexpected(superseded());
    if (!sent)
        co_return unexpected(fromHttpError(sent.error(), u"认证服务无响应"));
    const HttpResponse& response = sent.value();
    if (!response.isSuccess())
        co_return unexpected(AccountError(identityProviderError(response)));

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        co_return unexpected(AccountError(SystemError::wrongFormat()));
    if (!document.isObject())
        co_return unexpected(AccountError(MacAuthError::networkFailure(QStringLiteral("无法解析登录响应"))));
    co_return document.object();
}

Expected<StoredSession, MacAuthError> MacAccountAuthService::makeSession(
    const QJsonObject& reply, const std::optional<QString>& email, const QString& clientID,
    const std::optional<QString>& fallbackRefreshToken) const
{
    // The clock is read here, so the session's expiry counts from when the reply is handled.
    return account::makeSession(reply, email, clientID, fallbackRefreshToken, m_options.clock());
}

// --- Account API -------------------------------------------------------------

HttpRequest MacAccountAuthService::apiRequest(QByteArray method, const QByteArray& encodedPath,
                                              const QString& token) const
{
    return serviceRequest(m_settings.apiBaseURL, std::move(method), encodedPath, token);
}

QCoro::Task<Expected<void, AccountError>> MacAccountAuthService::refreshAccount()
{
    const Lifetime::Watch alive = m_lifetime.watch();
    // Captured before the token is asked for, so a session change during either await drops the
    // result as cancelled.
    const SessionKey key = m_sessionKey;
    const auto token = co_await validAccessToken();
    if (alive.ended() || key != m_sessionKey)
        co_return unexpected(superseded());
    if (!token)
        co_return unexpected(AccountError(token.error()));

    HttpRequest request = apiRequest("POST", "account/me", token.value());
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    if (m_options.appVersion)
        request.headers.append({QByteArray("X-Corvandle-App-Version"), m_options.appVersion->toUtf8()});
    request.body = "{}";

    const HttpResult sent = co_await m_http.send(std::move(request));
    if (alive.ended() || key != m_sessionKey)
        co_return unexpected(superseded());
    if (!sent)
        co_return unexpected(fromHttpError(sent.error(), u"服务器未返回有效响应"));
    const HttpResponse& response = sent.value();
    if (!response.isSuccess()) {
        // The server's own error message, or "HTTP 500" for a 500 without one; a 404 or a message
        // containing account_not_found gets the dedicated not-found text.
        const QString message =
            serverErrorMessage(response.body).value_or(QStringLiteral("HTTP %1").arg(response.status));
        if (response.status == 404 || message.contains(QLatin1String("account_not_found")))
            co_return unexpected(AccountError(MacAuthError::serverError(
                QStringLiteral("未找到该账号的 Corvandle 资料，请先在 Corvandle App 完成首次登录。"))));
        co_return unexpected(AccountError(MacAuthError::serverError(QStringLiteral("账号校验失败：") + message)));
    }

    const auto decoded = decodeAccountMe(response.body);
    if (!decoded)
        co_return unexpected(AccountError(decoded.error()));
    MacAccountProfile profile;
    profile.accountID = decoded->accountID;
    // The server's email wins; otherwise the session's email, or none.
    profile.email = decoded->email ? decoded->email : (m_session ? m_session->email : std::nullopt);
    profile.displayName = decoded->displayName;
    setProfile(profile);

    // fetchTeams reports nothing, so once the profile is set the load counts as a success whatever
    // the team list does.
    co_await fetchTeams(QString(token.value()));
    if (alive.ended())
        co_return unexpected(superseded());
    co_return Expected<void, AccountError>();
}

QCoro::Task<> MacAccountAuthService::fetchTeams(QString accessToken)
{
    const Lifetime::Watch alive = m_lifetime.watch();
    const SessionKey key = m_sessionKey;
    const HttpResult sent = co_await m_http.send(apiRequest("GET", "team/list", accessToken));
    // A transport failure, a status outside 200-299, a session change or destruction each leave
    // teams untouched, as does an undecodable body below.
    if (alive.ended() || key != m_sessionKey || !sent || !sent->isSuccess())
        co_return;
    const auto teams = decodeTeamList(sent->body);
    if (teams)
        setTeams(teams.value());
}

QCoro::Task<> MacAccountAuthService::refreshAccountStatus()
{
    // A counter, not a flag: overlapping refreshes keep isBusy until the last ends. lastError is
    // cleared as each starts.
    ++m_statusRefreshesRunning;
    updateBusy();
    setLastError(std::nullopt);
    const Lifetime::Watch alive = m_lifetime.watch();
    co_await loadAccountReportingFailure();
    if (alive.ended())
        co_return;
    --m_statusRefreshesRunning;
    updateBusy();
}

void MacAccountAuthService::updateBusy()
{
    // Busy until the last of the overlapping sign-in and reloads has ended, so
    // the sign-in controls never come back while one of them still runs.
    setBusy(m_signInRunning || m_statusRefreshesRunning > 0);
}

QCoro::Task<> MacAccountAuthService::loadFolders(QString teamID)
{
    const Lifetime::Watch alive = m_lifetime.watch();
    const SessionKey key = m_sessionKey;
    const auto token = co_await validAccessToken();
    if (alive.ended() || !token || key != m_sessionKey)
        co_return;
    // The id is one path segment: "/" or "?" in it must not change the path.
    const QByteArray path = "team/" + QUrl::toPercentEncoding(teamID) + "/folders";
    const HttpResult sent = co_await m_http.send(apiRequest("GET", path, token.value()));
    if (alive.ended() || key != m_sessionKey || !sent || !sent->isSuccess())
        co_return;
    const auto folders = decodeTeamFolders(sent->body);
    if (!folders)
        co_return;
    // Copy, change, set: publish sees a new value, other teams' entries stay, and insert replaces
    // this team's earlier entry.
    TeamFolders updated = m_foldersByTeamID;
    updated.insert(teamID, folders.value());
    setFoldersByTeamID(std::move(updated));
}

// --- Sign-in -----------------------------------------------------------------

QString MacAccountAuthService::normalizedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

QString MacAccountAuthService::emailUsername(const QString& normalizedEmail)
{
    // Always 42 characters: the prefix and 40 of the digest's 64 hexadecimal digits.
    return QStringLiteral("e_") + sha256HexString(normalizedEmail).left(40);
}

bool MacAccountAuthService::beginSignIn()
{
    if (m_signInRunning)
        return false;
    m_signInRunning = true;
    updateBusy();
    setLastError(std::nullopt);
    return true;
}

void MacAccountAuthService::endSignIn()
{
    m_signInRunning = false;
    updateBusy();
}

QCoro::Task<> MacAccountAuthService::finishSignIn(Expected<StoredSession, AccountError> outcome)
{
    // A cancelled outcome changes no state; it only ends the sign-in so isBusy can fall.
    if (!outcome) {
        if (!outcome.error().isCancelled())
            resetAfterFailure(outcome.error());
        endSignIn();
        co_return;
    }
    // Moving the key after storing m_session makes every earlier key stale; the key taken here
    // then detects a sign-out or another session during the load.
    m_session = outcome.value();
    beginNewSession();
    const SessionKey key = m_sessionKey;
    // Saved before the account load; a failed load erases it again through resetAfterFailure.
    saveSessionToKeychain(outcome.value());

    const Lifetime::Watch alive = m_lifetime.watch();
    const auto loaded = co_await refreshAccount();
    if (alive.ended())
        co_return;
    // Signed out (or replaced) while the account loaded: that state stands.
    if (key != m_sessionKey) {
        endSignIn();
        co_return;
    }
    // isSignedIn turns true only after the profile has loaded.
    if (loaded)
        setSignedIn(true);
    else
        resetAfterFailure(loaded.error());
    endSignIn();
}

QCoro::Task<> MacAccountAuthService::signIn(QString email, QString password)
{
    // A second press of Return while one sign-in runs would otherwise race it.
    if (m_signInRunning)
        co_return;
    const Lifetime::Watch alive = m_lifetime.watch();
    try {
        const QString normalized = normalizedEmail(email);
        // Checked before beginSignIn, so a missing field sets lastError without setting isBusy; an
        // email of only whitespace counts as missing.
        if (normalized.isEmpty() || password.isEmpty()) {
            setLastError(MacAuthError::missingEmailOrPassword().description());
            co_return;
        }
        if (!beginSignIn())
            co_return;

        // The user pool sees the hash-derived username, never the address itself; the locale goes
        // as client metadata.
        const QJsonObject body{
            {QStringLiteral("AuthFlow"), QStringLiteral("USER_AUTH")},
            {QStringLiteral("ClientId"), m_settings.emailClientID},
            {QStringLiteral("AuthParameters"),
             QJsonObject{
                 {QStringLiteral("USERNAME"), emailUsername(normalized)},
                 {QStringLiteral("PREFERRED_CHALLENGE"), QStringLiteral("PASSWORD")},
                 {QStringLiteral("PASSWORD"), password},
             }},
            {QStringLiteral("ClientMetadata"), QJsonObject{{QStringLiteral("locale"), m_options.localeIdentifier}}},
        };
        const auto reply = co_await cognitoRequest(QString::fromLatin1(cognito::kInitiateAuth), body);
        // After destruction it returns without endSignIn; no state remains to update.
        if (alive.ended())
            co_return;
        if (!reply) {
            co_await finishSignIn(unexpected(AccountError(reply.error())));
            co_return;
        }
        // The normalized address becomes the session's email; no fallback refresh token is given.
        auto made = makeSession(reply.value(), normalized, m_settings.emailClientID, std::nullopt);
        if (!made) {
            co_await finishSignIn(unexpected(AccountError(made.error())));
            co_return;
        }
        co_await finishSignIn(StoredSession(made.value()));
    } catch (...) {
        // Nothing here is expected to throw; if something does, the flow still
        // ends signed out with a text instead of leaving the service busy.
        if (!alive.ended() && m_signInRunning) {
            // The fixed text becomes lastError through resetAfterFailure, and endSignIn then lets
            // isBusy fall.
            resetAfterFailure(SystemError{QStringLiteral("The operation couldn’t be completed.")});
            endSignIn();
        }
    }
}

} // namespace corvandle::account
