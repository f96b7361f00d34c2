/*
 * Builds the coordinator for tests from factory lambdas over the rig's public fakes, and gives the
 * helpers that drive those fakes. make() runs in a fixed order: it drops the previous coordinator,
 * scripts the loopback server's account replies, stores a session when signed in, writes the
 * library file, builds the services and then the coordinator, and finally waits for the account to
 * load. Each factory appends its name to creationOrder when the coordinator calls it, so a test
 * can check the order in which services are built. Every helper after make() dereferences
 * m_coordinator, so each one needs a coordinator to have been made.
 */
#include "support/CoordinatorOnFakes.h"

#include "audio/M4aExporter.h"

#include "audio/RealtimeMixerState.h"
#include "common/StrictJson.h"
#include "library/RecordingLibraryFile.h"
#include "support/AccountServer.h"
#include "support/AwaitTask.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>

#include <filesystem>
#include <vector>

namespace corvandle::test {

using account::MacAccountAuthService;
using account::SessionVault;
using account::StoredSession;
using audio::MacAudioCaptureEngine;
using audio::MacCaptureResult;

// A fixed local time that the coordinator's clock returns; the calendar and the detector get it as
// UTC, and meetingEvent() counts from it.
const QDateTime CoordinatorOnFakes::kNow(QDate(2025, 3, 9), QTime(14, 5), Qt::LocalTime);
const QUrl CoordinatorOnFakes::kWebApp(QStringLiteral("https://app.corvandle.test"));

namespace {

// The X-Amz-Target header value that marks an email sign-in. holdSignIns() and signInRequests()
// match on the same value, so they see the same requests.
const QByteArray kInitiateAuth = "AWSCognitoIdentityProviderService.InitiateAuth";

// The same token strings that storeSession() writes, so a scripted sign-in and a stored session
// carry identical tokens; ExpiresIn 3600 matches the stored session's one-hour expiry.
QJsonObject tokens()
{
    return QJsonObject{{"AccessToken", "access-1"}, {"ExpiresIn", 3600}, {"RefreshToken", "refresh-1"},
                       {"IdToken", "id-1"}, {"TokenType", "Bearer"}};
}

// Shared by updateSite() and serveUpdateManifest(); the update check gets a scripted reply only
// when both use this path.
constexpr QByteArrayView kManifestPath = "/desktop-version.json";

// Every URL points at the loopback server. The manifest member "linux" must match the key that
// serveUpdateManifest() writes.
integration::UpdateSite updateSite(const FakeHttpServer& server)
{
    integration::UpdateSite site;
    site.manifestURL = server.url(QString::fromLatin1(kManifestPath));
    site.manifestMember = QStringLiteral("linux");
    site.defaultDownloadURL = server.url(QStringLiteral("/download/Corvandle.AppImage"));
    site.downloadPageURL = server.url(QStringLiteral("/download/"));
    return site;
}

// Turns each (id, name) pair into {"id", "name"}; a team with no folders gives an empty array.
QJsonArray folderList(const CoordinatorOnFakes::Team& team)
{
    QJsonArray folders;
    for (const auto& [id, name] : team.folders)
        folders.append(QJsonObject{{"id", id}, {"name", name}});
    return folders;
}

} // namespace

// The queue is checked again before each item, so work posted by running work also runs in this
// call, first in, first out. An entry whose context is gone, or was null when posted, is dropped
// without running and is not counted. Example: A and C are posted, C's context is deleted, and A
// posts B; the result is 2.
int ManualScheduler::runAll()
{
    int ran = 0;
    while (!m_queue.empty()) {
        // Taken off the queue before it runs, so anything it posts lands behind the remaining
        // entries.
        auto [context, work] = std::move(m_queue.front());
        m_queue.pop_front();
        if (context) {
            work();
            ++ran;
        }
    }
    return ran;
}

// Members start in declaration order, so root exists before the XDG variables point into it. The
// update check's opener records each URL in openedUrls and reports that it was shown.
CoordinatorOnFakes::CoordinatorOnFakes()
    : dataHome("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))))
    , configHome("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))))
    , loginItem(root.filePath(QStringLiteral("app/corvandle")), root.filePath(QStringLiteral("autostart")))
    , updates(http, updateSite(server), [] { return QString::fromLatin1(kRunningVersion); },
              [this](const QUrl& url) {
                  openedUrls.append(url);
                  return true;
              })
{
    catalog.setListings({});
    // User-scope QSettings go to the temporary folder, which keeps tests off the user's own
    // settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QStringLiteral("settings")));
}

CoordinatorOnFakes::~CoordinatorOnFakes()
{
    destroy();
}

// panel points at the fake that the factory handed to the coordinator, so it is cleared together
// with it.
void CoordinatorOnFakes::destroy()
{
    m_coordinator.reset();
    panel = nullptr;
}

// Scripts the account service's replies: sign-in tokens, the profile (account "acc-1", with an
// email only when one is set), the team list, and one folder route for each team. When holdProfile
// is set, the profile reply waits for server.releaseHeld().
void CoordinatorOnFakes::scriptAccount(const Account& account, bool holdProfile)
{
    scriptSignedInAccount(server, tokens());
    QJsonObject me{{"accountID", "acc-1"}};
    if (account.email)
        me.insert("profile", QJsonObject{{"email", *account.email}});
    auto profile = ScriptedReply::json(200, me);
    server.on("POST", "/account/me", holdProfile ? profile.held() : profile);
    QJsonArray teams;
    for (const Team& team : account.teams) {
        teams.append(QJsonObject{{"id", team.id}, {"name", team.name}});
        server.on("GET", "/team/" + team.id.toUtf8() + "/folders",
                  ScriptedReply::json(200, QJsonObject{{"folders", folderList(team)}}));
    }
    server.on("GET", "/team/list", ScriptedReply::json(200, QJsonObject{{"teams", teams}}));
}

// The expiry counts from the real current UTC time, not kNow. The client ID comes from the same
// settings the account service is built with.
void CoordinatorOnFakes::storeSession(const Account& account)
{
    StoredSession session;
    session.accessToken = QStringLiteral("access-1");
    session.refreshToken = QStringLiteral("refresh-1");
    session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    session.email = account.email;
    session.clientID = settingsFor(server).emailClientID;
    vault.put(SessionVault::Store::DataProtection, session.toJson());
}

app::CorvandleMacCoordinator& CoordinatorOnFakes::make(const Setup& setup)
{
    destroy();
    creationOrder.clear();
    // Kept so that holdAccountLoads() and holdFolders() can script the same account again later.
    m_account = setup.account;
    scriptAccount(m_account, setup.holdAccountLoad);
    if (setup.signedIn)
        storeSession(m_account);
    // Written under the XDG data home before the coordinator exists; an empty list writes no file
    // at all.
    if (!setup.library.isEmpty()) {
        const QString folder = root.filePath(QStringLiteral("data/CorvandleMac"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/recordings.json"));
        if (!file.open(QIODevice::WriteOnly) || file.write(library::encodeRecordingLibrary(setup.library).bytes) < 0)
            qFatal("CoordinatorOnFakes: the library file cannot be written");
    }
    const std::shared_ptr<library::DesktopActions> rowActions =
        setup.rowActions ? setup.rowActions : std::static_pointer_cast<library::DesktopActions>(desktopActions);

    app::CoordinatorServices services;
    panel = nullptr;
    // When Setup supplies a panel factory, that factory is used and `panel` stays null.
    services.notesPanel = [this, notesPanel = setup.notesPanel]() -> std::unique_ptr<app::NotesPanel> {
        creationOrder.append(QStringLiteral("panel"));
        if (notesPanel)
            return notesPanel();
        auto fake = std::make_unique<FakeNotesPanel>();
        panel = fake.get();
        return fake;
    };
    // Kept until the next coordinator is made: the account service holds it as long as it lives.
    m_accountBrowser =
        setup.browserOpener ? setup.browserOpener : std::static_pointer_cast<account::BrowserOpener>(browser);
    // Takes m_accountBrowser by reference, which is why that member has to outlive the service.
    services.account = [this] {
        creationOrder.append(QStringLiteral("account"));
        return std::make_unique<MacAccountAuthService>(http, vault, *m_accountBrowser, random,
                                                       settingsFor(server),
                                                       MacAccountAuthService::Options::fromEnvironment());
    };
    services.engine = [this] {
        creationOrder.append(QStringLiteral("engine"));
        const std::filesystem::path folder(root.filePath(QStringLiteral("capture")).toStdString());
        return std::make_unique<MacAudioCaptureEngine>(backend, clock,
                                                       MacAudioCaptureEngine::Folders{folder / "ActiveCapture", folder / "Exports"});
    };
    services.calendar = [this] {
        creationOrder.append(QStringLiteral("calendar"));
        return std::make_unique<integration::MacCalendarService>(calendarStore, notifier, [] { return kNow.toUTC(); });
    };
    services.library = [this, rowActions](MacAccountAuthService&, MacAudioCaptureEngine&) {
        creationOrder.append(QStringLiteral("library"));
        // Each recovery adds one to `recoveries` and hands over `recovered` as it is when the
        // recovery runs; durations are read back from the audio file.
        library::MacSyncCoordinator::CaptureRecovery recovery{
            [this](audio::CaptureHandedOn) -> QCoro::Task<QList<MacCaptureResult>> {
                ++recoveries;
                co_return recovered;
            },
            [](const QString& file) {
                return audio::M4aExporter::audioDurationSeconds(QFile::encodeName(file).toStdString());
            }};
        return std::make_unique<library::MacSyncCoordinator>(
            delivery, std::move(recovery),
            library::MacSyncCoordinator::RowActionTargets{rowActions, kWebApp});
    };
    services.system = [this] {
        creationOrder.append(QStringLiteral("system"));
        return std::make_unique<integration::MacSystemService>(loginItem, microphone, calendarStore, hotKeys, updates);
    };
    services.devices = [this] {
        creationOrder.append(QStringLiteral("devices"));
        return std::make_unique<audio::MacAudioDeviceManager>(catalog);
    };
    services.detector = [this] {
        creationOrder.append(QStringLiteral("detector"));
        return std::make_unique<integration::MacMeetingDetector>(catalog, desktop, desktop, notifier,
                                                                 [] { return kNow.toUTC(); });
    };

    app::CorvandleMacCoordinator::Options options;
    if (setup.scheduler)
        options.scheduler = setup.scheduler;
    // The scheduler is replaced only when Setup gives one, while the clock is always pinned to
    // kNow.
    options.clock = [] { return kNow; };
    options.quitApplication = setup.quitApplication;
    m_coordinator = std::make_unique<app::CorvandleMacCoordinator>(std::move(services), options);
    // Done only once the profile has arrived and the service holds as many teams as were scripted;
    // the default account needs teams().size() == 1. A held profile would never arrive, so in that
    // case there is no wait.
    if (setup.signedIn && !setup.holdAccountLoad) {
        const MacAccountAuthService& account = m_coordinator->authService();
        const bool loaded = waitUntil([&] {
            return account.profile().has_value() && account.teams().size() == m_account.teams.size();
        });
        if (!loaded)
            qFatal("CoordinatorOnFakes: the signed-in account did not load");
    }
    return *m_coordinator;
}

void CoordinatorOnFakes::detectCall(const QString& bundleIdentifier)
{
    // Replaces the running set with this one application and marks the default input as in use,
    // then runs a single poll.
    desktop.running = {bundleIdentifier};
    catalog.setDefaultInputRunning(true);
    m_coordinator->meetingDetector().detectCall();
}

void CoordinatorOnFakes::startRecording(const QString& title)
{
    m_coordinator->requestStartRecording(title);
    if (!waitUntil([&] { return m_coordinator->audioEngine().isRecording(); }))
        qFatal("CoordinatorOnFakes: the recording did not start");
}

// The clock moves first, so the tick sees the added time. Each feed is 480 equal samples of level
// / gain, and the RMS of a steady block is its value. With a systemLevel of 0.4, the samples are
// 0.4 / gain, and after the mixer's gain the meter reads 0.4.
void CoordinatorOnFakes::tick(double seconds, float systemLevel, float microphoneLevel)
{
    clock.advance(seconds);
    // A steady block's RMS is its value; the mixer's meters scale it by their gain.
    const float gain = audio::RealtimeMixerState::kLevelGain;
    backend.deliverMicrophone(std::vector<float>(480, microphoneLevel / gain));
    const std::vector<float> block(480, systemLevel / gain);
    backend.deliverSystemAudio(block, systemLevel / gain);
    m_coordinator->audioEngine().levelTimerFired();
}

void CoordinatorOnFakes::holdSignIns()
{
    // Every request carrying the InitiateAuth target gets a held reply with the tokens.
    server.on(FakeHttpServer::headerIs("X-Amz-Target", kInitiateAuth),
              ScriptedReply::json(200, QJsonObject{{"AuthenticationResult", tokens()}}).held());
}

void CoordinatorOnFakes::holdAccountLoads()
{
    scriptAccount(m_account, true);
}

// Only a team of the current account is re-scripted; an unknown teamID changes nothing.
void CoordinatorOnFakes::holdFolders(const QString& teamID)
{
    for (const Team& team : m_account.teams) {
        if (team.id == teamID)
            server.on("GET", "/team/" + team.id.toUtf8() + "/folders",
                      ScriptedReply::json(200, QJsonObject{{"folders", folderList(team)}}).held());
    }
}

int CoordinatorOnFakes::signInRequests() const
{
    return int(server.requestsMatching(FakeHttpServer::headerIs("X-Amz-Target", kInitiateAuth)).size());
}

// Blocks until the refresh ends; awaitTask aborts the test binary if it runs past its deadline.
void CoordinatorOnFakes::setCalendar(integration::CalendarAuthorization access,
                                     const QList<integration::CalendarEvent>& events)
{
    calendarStore.authorization = access;
    calendarStore.storedEvents = events;
    awaitTask(m_coordinator->calendarService().refreshUpcomingMeetings());
}

void CoordinatorOnFakes::serveUpdateManifest(const QString& version, bool hold)
{
    // The version sits under the "linux" member that updateSite() names.
    ScriptedReply reply = ScriptedReply::json(200, QJsonObject{{"linux", QJsonObject{{"version", version}}}});
    if (hold)
        reply.held();
    server.on("GET", kManifestPath.toByteArray(), reply);
}

void CoordinatorOnFakes::checkForUpdates()
{
    integration::MacSystemService& system = m_coordinator->systemService();
    system.checkForUpdates(false);
    // Passing false asks for a non-silent check; a check that never ends aborts the test binary.
    if (!waitUntil([&] { return !system.isCheckingUpdates(); }))
        qFatal("CoordinatorOnFakes: the update check did not end");
}

void CoordinatorOnFakes::refuseLoginItems()
{
    // An empty plain file at the autostart path that loginItem uses. If a folder already stands
    // there, the open fails and the test binary aborts.
    QFile blocker(root.filePath(QStringLiteral("autostart")));
    if (!blocker.open(QIODevice::WriteOnly))
        qFatal("CoordinatorOnFakes: the autostart folder cannot be blocked");
}

integration::CalendarEvent meetingEvent(const QString& title, int startsInMinutes, int lastsMinutes)
{
    integration::CalendarEvent result;
    // The identifier is the title, so events in one test need different titles to get distinct
    // identifiers.
    result.eventIdentifier = title;
    result.title = title;
    // Example: a startsInMinutes of -10 with the default 30 minutes gives a meeting from 13:55 to
    // 14:25 local time.
    result.startDate = CoordinatorOnFakes::kNow.addSecs(startsInMinutes * 60);
    result.endDate = result.startDate.addSecs(lastsMinutes * 60);
    result.calendarTitle = QStringLiteral("Work");
    return result;
}

library::MacRecordingItem recordingItem(const QString& title, library::MacSyncState state, double duration,
                                        const library::MacSyncDestination& destination)
{
    // A fresh ID on each call; the file name is "<id>.m4a" and the date is fixed at 13:00 UTC.
    const QUuid id = QUuid::createUuid();
    return library::MacRecordingItem(id, title, QDateTime(QDate(2025, 3, 9), QTime(13, 0), Qt::UTC), duration,
                                     uuidText(id) + QStringLiteral(".m4a"), destination, std::nullopt,
                                     std::nullopt, true, true, std::nullopt, {}, {}, state, std::nullopt, std::nullopt);
}

} // namespace corvandle::test
