/*
 * Builds the program's platform adapters once and hands the coordinator factories that use them.
 * Doors holds one instance of each system adapter for the life of ProgramServices. The lambdas
 * returned by services() capture references into it, so every coordinator service made later
 * shares those adapters, and no factory may run after ProgramServices is destroyed. colorScheme()
 * stands apart: it makes a fresh portal-backed source on each call.
 */
#include "shell/ProgramServices.h"

#include "account/GetrandomSecureRandom.h"
#include "account/SecretServiceVault.h"
#include "account/XdgOpenBrowserOpener.h"
#include "audio/M4aExporter.h"
#include "audio/PulseCapture.h"
#include "audio/PulseInputDeviceCatalog.h"
#include "common/QtHttpClient.h"
#include "integration/DBusNotifier.h"
#include "integration/EdsCalendarSource.h"
#include "integration/MacMeetingDetector.h"
#include "integration/ProcRunningApplications.h"
#include "integration/PulseMicrophoneAccess.h"
#include "integration/UpdateCheck.h"
#include "integration/X11FrontApplication.h"
#include "integration/X11HotKeys.h"
#include "integration/XdgAutostartLoginItem.h"
#include "library/FolderCloudContainer.h"
#include "library/FreedesktopDesktopActions.h"
#include "library/RecordingDeliveryPaths.h"
#include "ui/appearance/XdgPortalColorScheme.h"

#include <QFile>

namespace corvandle::shell {

struct ProgramServices::Doors {
    // updates is built from http, which works only because http is declared before updates:
    // members are initialised in declaration order, not in the order of this list.
    explicit Doors(const BuildSettings& settings)
        : updates(http, integration::UpdateSite::fromSettings(settings))
        , desktopActions(std::make_shared<library::FreedesktopDesktopActions>())
    {
    }

    QtHttpClient http;
    account::SecretServiceVault vault;
    // The Apple and Google sign-in pages in the desktop's browser; the sign-ins' secrets.
    account::XdgOpenBrowserOpener browser;
    account::GetrandomSecureRandom random;
    audio::PulseCapture capture;
    audio::PulseInputDeviceCatalog inputDevices;
    integration::EdsCalendarSource calendars;
    integration::DBusNotifier notifier;
    integration::XdgAutostartLoginItem loginItem;
    integration::PulseMicrophoneAccess microphone;
    integration::X11HotKeys hotKeys;
    integration::UpdateCheck updates;
    integration::ProcRunningApplications runningApplications;
    integration::X11FrontApplication frontApplication;
    // The recordings' row actions: the file manager, the browser, the clipboard.
    std::shared_ptr<library::FreedesktopDesktopActions> desktopActions;
};

// Doors takes m_settings by reference, so m_settings must already hold the moved settings when
// m_doors is built.
ProgramServices::ProgramServices(BuildSettings settings, library::LibraryFileWriter::WriteFile libraryWrite)
    : m_settings(std::move(settings))
    , m_libraryWrite(std::move(libraryWrite))
    , m_doors(std::make_unique<Doors>(m_settings))
{
}

ProgramServices::~ProgramServices() = default;

app::CoordinatorServices ProgramServices::services()
{
    Doors& doors = *m_doors;
    app::CoordinatorServices services;
    // The account service also takes this object's settings, so this factory captures this as well
    // as the doors.
    services.account = [this, &doors] {
        return std::make_unique<account::MacAccountAuthService>(doors.http, doors.vault, doors.browser,
                                                                doors.random, m_settings);
    };
    services.engine = [&doors] { return std::make_unique<audio::MacAudioCaptureEngine>(doors.capture); };
    services.calendar = [&doors] {
        return std::make_unique<integration::MacCalendarService>(doors.calendars, doors.notifier);
    };
    // The delivery paths are shared with the sync coordinator and resolve cloud folders through
    // FolderCloudContainer::fromSettings.
    services.library = [this, &doors](account::MacAccountAuthService& account, audio::MacAudioCaptureEngine&) {
        auto delivery = std::make_shared<library::RecordingDeliveryPaths>(account, doors.http,
                                                                          &library::FolderCloudContainer::fromSettings);
        // Recovery pairs two callbacks: one hands captures interrupted in an earlier run to the
        // engine's recovery, the other reads an audio file's duration after converting its path to
        // the file system's encoding.
        library::MacSyncCoordinator::CaptureRecovery recovery{
            [](audio::CaptureHandedOn handedOn) {
                return audio::MacAudioCaptureEngine::recoverInterruptedCaptures(std::move(handedOn));
            },
            [](const QString& file) {
                return audio::M4aExporter::audioDurationSeconds(QFile::encodeName(file).toStdString());
            }};
        return std::make_unique<library::MacSyncCoordinator>(
            std::move(delivery), std::move(recovery),
            library::MacSyncCoordinator::RowActionTargets{doors.desktopActions, m_settings.webAppBaseURL},
            m_libraryWrite);
    };
    // The calendar source is shared with the calendar service, and the single UpdateCheck serves
    // every system service this factory makes.
    services.system = [&doors] {
        return std::make_unique<integration::MacSystemService>(doors.loginItem, doors.microphone, doors.calendars,
                                                               doors.hotKeys, doors.updates);
    };
    services.devices = [&doors] { return std::make_unique<audio::MacAudioDeviceManager>(doors.inputDevices); };
    // The detector shares the input-device catalog with the device manager and the notifier with
    // the calendar service.
    services.detector = [&doors] {
        return std::make_unique<integration::MacMeetingDetector>(doors.inputDevices, doors.runningApplications,
                                                                 doors.frontApplication, doors.notifier);
    };
    return services;
}

std::unique_ptr<ui::ColorSchemeSource> ProgramServices::colorScheme()
{
    return std::make_unique<ui::XdgPortalColorScheme>();
}

} // namespace corvandle::shell

