#pragma once

// The services the popover's panels read, real, over fakes of their doors, on
// private folders and user settings: the engine on a fake capture backend, the
// calendar on a fake store, the library on a temporary data folder with a fake
// delivery, the system service on fake hot keys, microphone access and a real
// autostart entry, the update check against a loopback update site, the call
// detector on a scripted desktop. Shared by the view-model tests, the Quick
// tests and the screenshot fixtures.
//
// Main thread; one at a time (it points the user settings and data folders of
// the process at its own temporary folder).

#include "audio/MacAudioCaptureEngine.h"
#include "audio/MacAudioDeviceManager.h"
#include "common/QtHttpClient.h"
#include "integration/MacCalendarService.h"
#include "integration/MacMeetingDetector.h"
#include "integration/MacSystemService.h"
#include "integration/UpdateCheck.h"
#include "integration/XdgAutostartLoginItem.h"
#include "library/MacRecordingItem.h"
#include "library/MacSyncCoordinator.h"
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
#include "support/ScopedEnvironment.h"

#include <QDateTime>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace corvandle::test {

class PanelServices : public QObject {
    Q_OBJECT

public:
    // The services' "now": Monday 10 March 2025, 09:00 local time.
    static QDateTime now();
    static constexpr const char* kRunningVersion = "3.1.0";

    struct Options {
        // In the library file before the library opens, newest first.
        QList<library::MacRecordingItem> library;
        // A login item whose registration always fails (its program path
        // cannot be written into an entry).
        bool loginItemRefuses = false;
    };

    PanelServices();
    explicit PanelServices(const Options& options, QObject* parent = nullptr);
    ~PanelServices() override;

    // A call application found running while the microphone is in use, then one poll.
    void detectCall(const QString& identifier = QStringLiteral("us.zoom.xos"));
    // Calendar access (or none) and the meetings in the store, then one refresh.
    void setCalendar(integration::CalendarAuthorization access, const QList<integration::CalendarEvent>& events = {});
    // Starts a recording on the engine and waits until it runs.
    void startRecording();
    // The update site's manifest names `version`; answers are held while `holdAnswers`.
    void serveUpdateManifest(const QString& version, bool holdAnswers = false);
    // A check, not silent, waited for to its end.
    void checkForUpdates();

    QTemporaryDir dir;
    ScopedEnvironment dataHome;
    ScopedEnvironment configHome;
    ScopedEnvironment language;

    FakeCaptureBackend backend;
    FakeClock clock;
    FakeCalendarSource calendarStore;
    FakeNotifier notifier;
    FakeMicrophoneAccess microphone;
    FakeHotKeys hotKeys;
    FakeInputDeviceCatalog catalog;
    FakeRunningApplications desktop;
    FakeHttpServer updateSite;
    QtHttpClient http;
    std::unique_ptr<integration::XdgAutostartLoginItem> loginItem;
    std::unique_ptr<integration::UpdateCheck> updates;
    std::shared_ptr<FakeRecordingDelivery> delivery = std::make_shared<FakeRecordingDelivery>();
    // What the recording rows asked of the desktop; the web app at kWebApp.
    std::shared_ptr<FakeDesktopActions> desktopActions = std::make_shared<FakeDesktopActions>();
    static constexpr const char* kWebApp = "https://app.corvandle.test";
    // What the update check opened in the browser.
    QList<QUrl> openedUrls;

    std::unique_ptr<audio::MacAudioCaptureEngine> engine;
    std::unique_ptr<integration::MacCalendarService> calendar;
    std::unique_ptr<library::MacSyncCoordinator> library;
    std::unique_ptr<integration::MacSystemService> system;
    std::unique_ptr<audio::MacAudioDeviceManager> devices;
    std::unique_ptr<integration::MacMeetingDetector> detector;
};

// A library item with the fields the list shows; the rest as a recording made here.
library::MacRecordingItem recordingItem(const QString& title, library::MacSyncState state, double duration = 65.0,
                                        const library::MacSyncDestination& destination = {});

} // namespace corvandle::test
