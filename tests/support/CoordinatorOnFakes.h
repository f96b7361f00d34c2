#pragma once

// The coordinator on its real services, each on fakes of its doors, for tests
// of the coordinator and of every view over it:
// - the account service against a loopback server speaking the identity
//   provider's and the service API's JSON for a scripted account (by default
//   user@example.com with the team "Design" (t1) and its folder "Drafts"
//   (f1)); signed in or not; browser sign-ins only counted;
// - the engine on FakeCaptureBackend and a clock moved by hand;
// - the calendar on FakeCalendarSource, the library on real folders with
//   FakeRecordingDelivery and FakeDesktopActions for its row actions, the
//   system service on fake hot keys and microphone access, a real autostart
//   entry and the update check against the loopback server, the device
//   manager on FakeInputDeviceCatalog, the call detector on
//   FakeRunningApplications; one FakeNotifier for the calendar and the detector;
// - the notes panel a FakeNotesPanel (unless Setup gives a real one).
// Everything lives in a temporary folder (data, configuration, settings,
// captures). The main-thread tasks run from the event loop unless a test gives
// a scheduler. Each fake is a public member: drive it to change the state the
// views see.
//
//     CoordinatorOnFakes rig;
//     auto& coordinator = rig.make();        // signed in, idle
//     rig.startRecording(QStringLiteral("Standup"));
//     rig.tick(1.5, 0.4f, 0.2f);             // elapsed time and levels
//     rig.detectCall(QStringLiteral("us.zoom.xos"));

#include "app/CorvandleMacCoordinator.h"
#include "app/MainThreadScheduler.h"
#include "common/QtHttpClient.h"
#include "account/BrowserOpener.h"
#include "account/GetrandomSecureRandom.h"
#include "integration/UpdateCheck.h"
#include "integration/XdgAutostartLoginItem.h"
#include "library/MacRecordingItem.h"
#include "support/FakeCalendarSource.h"
#include "support/FakeCaptureBackend.h"
#include "support/FakeClock.h"
#include "support/FakeDesktopActions.h"
#include "support/FakeHotKeys.h"
#include "support/FakeHttpServer.h"
#include "support/FakeInputDeviceCatalog.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/FakeNotifier.h"
#include "support/FakeRecordingDelivery.h"
#include "support/FakeRunningApplications.h"
#include "support/InMemorySessionVault.h"
#include "support/ScopedEnvironment.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace corvandle::test {

// Runs posted work only when the test says so.
class ManualScheduler final : public app::MainThreadScheduler {
public:
    void post(QObject* context, std::function<void()> work) override
    {
        m_queue.emplace_back(QPointer<QObject>(context), std::move(work));
    }
    // Runs what was posted, also what that posts, in order; returns how many ran.
    int runAll();
    std::size_t pending() const { return m_queue.size(); }

private:
    std::deque<std::pair<QPointer<QObject>, std::function<void()>>> m_queue;
};

class FakeNotesPanel final : public app::NotesPanel {
public:
    void show() override
    {
        ++shows;
        shown = true;
    }
    void hide() override
    {
        ++hides;
        shown = false;
    }
    int shows = 0;
    int hides = 0;
    bool shown = false;
};

class CoordinatorOnFakes {
public:
    // 9 March 2025, 14:05 local time: the coordinator's and the calendar's "now".
    static const QDateTime kNow;
    // The web app that team recordings' pages open on.
    static const QUrl kWebApp;
    // The version the update check takes for the running one.
    static constexpr const char* kRunningVersion = "3.1.0";

    CoordinatorOnFakes();
    ~CoordinatorOnFakes();
    CoordinatorOnFakes(const CoordinatorOnFakes&) = delete;
    CoordinatorOnFakes& operator=(const CoordinatorOnFakes&) = delete;

    struct Team {
        QString id;
        QString name;
        QList<QPair<QString, QString>> folders; // id, name
    };
    // What the service knows of the account.
    struct Account {
        // The profile's address; none: the profile has none.
        std::optional<QString> email = QStringLiteral("user@example.com");
        QList<Team> teams = {Team{QStringLiteral("t1"), QStringLiteral("Design"),
                                  {{QStringLiteral("f1"), QStringLiteral("Drafts")}}}};
    };

    struct Setup {
        // Signed in: a stored session, and make() returns once profile and teams are loaded.
        bool signedIn = true;
        // The account's profile ("account/me") waits for server.releaseHeld(); make() does not wait for it.
        bool holdAccountLoad = false;
        Account account;
        // None: the event loop's.
        app::MainThreadScheduler* scheduler = nullptr;
        std::function<void()> quitApplication = [] {};
        // In the library file before the library opens, newest first.
        QList<library::MacRecordingItem> library;
        // The recordings' row actions; none: `desktopActions`.
        std::shared_ptr<library::DesktopActions> rowActions;
        // The notes panel; none: a FakeNotesPanel (`panel`).
        std::function<std::unique_ptr<app::NotesPanel>()> notesPanel;
        // Shows the browser sign-ins' pages; none: `browser`, which only counts them.
        std::shared_ptr<account::BrowserOpener> browserOpener;
    };
    // Builds the coordinator (dropping an earlier one). Signed in, it returns once
    // the account's teams are loaded.
    app::CorvandleMacCoordinator& make(const Setup& setup);
    app::CorvandleMacCoordinator& make() { return make(Setup()); }
    app::CorvandleMacCoordinator& coordinator() const { return *m_coordinator; }
    bool made() const { return m_coordinator != nullptr; }
    void destroy();

    // The application `bundleIdentifier` runs while the microphone is in use;
    // runs one poll of the call detector.
    void detectCall(const QString& bundleIdentifier);
    // Starts a recording and runs the event loop until the engine records.
    void startRecording(const QString& title = QString());
    // One engine tick after `seconds` more of recording, with these levels (0 to 1).
    void tick(double seconds, float systemLevel, float microphoneLevel);

    // Replies that wait until server.releaseHeld(): email sign-ins (the
    // identity provider's InitiateAuth), the account's profile ("account/me"),
    // the folder list of one team.
    void holdSignIns();
    void holdAccountLoads();
    void holdFolders(const QString& teamID);
    int signInRequests() const;

    // The calendar's access and the meetings in its store, then one refresh.
    void setCalendar(integration::CalendarAuthorization access, const QList<integration::CalendarEvent>& events = {});
    // The update site's manifest (on `server`) names `version`; its answers
    // wait for server.releaseHeld() while `hold`.
    void serveUpdateManifest(const QString& version, bool hold = false);
    // An update check that is not silent, waited for to its end.
    void checkForUpdates();
    // Login-item registrations fail from now on, as in a configuration folder
    // that cannot be written: the autostart folder is a plain file.
    void refuseLoginItems();

    // Pages the browser sign-ins asked to show; no browser runs.
    struct CountingBrowser final : account::BrowserOpener {
        PendingResult<bool> openUrl(const QUrl&) override
        {
            ++opens;
            const PendingResult<bool> shown;
            shown.set(true);
            return shown;
        }
        int opens = 0;
    };

    QStringList creationOrder;
    // None when Setup gave a real notes panel.
    FakeNotesPanel* panel = nullptr;

    QTemporaryDir root;
    ScopedEnvironment dataHome;
    ScopedEnvironment configHome;
    FakeHttpServer server;
    QtHttpClient http;
    InMemorySessionVault vault;
    FakeCaptureBackend backend;
    FakeClock clock;
    FakeCalendarSource calendarStore;
    FakeNotifier notifier;
    FakeInputDeviceCatalog catalog;
    FakeRunningApplications desktop;
    integration::XdgAutostartLoginItem loginItem;
    FakeMicrophoneAccess microphone;
    FakeHotKeys hotKeys;
    integration::UpdateCheck updates;
    std::shared_ptr<FakeRecordingDelivery> delivery = std::make_shared<FakeRecordingDelivery>();
    std::shared_ptr<CountingBrowser> browser = std::make_shared<CountingBrowser>();
    account::GetrandomSecureRandom random;
    // What the recordings' row actions asked of the desktop (unless Setup gives others).
    std::shared_ptr<FakeDesktopActions> desktopActions = std::make_shared<FakeDesktopActions>();
    // What the update check opened in the browser.
    QList<QUrl> openedUrls;
    // What the engine's recovery hands over at the start-up job.
    QList<audio::MacCaptureResult> recovered;
    int recoveries = 0;

private:
    void scriptAccount(const Account& account, bool holdProfile = false);
    void storeSession(const Account& account);

    Account m_account;

    // The account service's browser, for as long as that service lives.
    std::shared_ptr<account::BrowserOpener> m_accountBrowser;
    std::unique_ptr<app::CorvandleMacCoordinator> m_coordinator;
};

// A meeting of the calendar "Work" that starts `startsInMinutes` after kNow
// (before it when negative).
integration::CalendarEvent meetingEvent(const QString& title, int startsInMinutes, int lastsMinutes = 30);

// A library item with the fields the recent list shows; the rest as a recording made here.
library::MacRecordingItem recordingItem(const QString& title, library::MacSyncState state, double duration = 65.0,
                                        const library::MacSyncDestination& destination = {});

} // namespace corvandle::test
