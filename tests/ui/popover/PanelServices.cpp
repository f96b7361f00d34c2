/*
 * Builds the services the popover tests run on, over fakes and inside a temporary directory. The
 * constructor first points the XDG data and config homes and LANGUAGE at fixed values, and moves
 * QSettings into the temporary directory. If asked, it also writes a recordings library there.
 * Only then does it build the engine, calendar, sync coordinator, system service, device manager
 * and meeting detector. The destructor tears these down in reverse. The helpers below drive
 * detection, the calendar, recording and update checks. The calendar and the detector share the
 * fixed clock from now().
 */
#include "PanelServices.h"

#include "library/RecordingLibraryFile.h"
#include "support/AwaitTask.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace corvandle::test {

using namespace corvandle::integration;

QDateTime PanelServices::now()
{
    // A fixed local time. The calendar and the detector are both given it converted to UTC.
    return QDateTime(QDate(2025, 3, 10), QTime(9, 0), Qt::LocalTime);
}

PanelServices::PanelServices()
    : PanelServices(Options())
{
}

PanelServices::PanelServices(const Options& options, QObject* parent)
    : QObject(parent)
    , dataHome("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")))
    , configHome("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")))
    , language("LANGUAGE", QByteArray("en_US"))
{
    // User-scope settings, such as the onboarding flag, are read and written under the temporary
    // directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + QStringLiteral("/settings"));
    // The device catalog starts with no devices, before the device manager and the detector are
    // built over it.
    catalog.setListings({});

    // A "%" in the program's path cannot go into a desktop entry: registration is refused.
    const QString program = dir.path() + (options.loginItemRefuses ? QStringLiteral("/app%/corvandle") : QStringLiteral("/app/corvandle"));
    loginItem = std::make_unique<XdgAutostartLoginItem>(program, dir.path() + QStringLiteral("/config/autostart"));
    UpdateSite site;
    // The manifest, download and page URLs all point at the fake update site. manifestMember is
    // "macos", the member that serveUpdateManifest fills in.
    site.manifestURL = updateSite.url(QStringLiteral("/desktop-version.json"));
    site.manifestMember = QStringLiteral("macos");
    site.defaultDownloadURL = updateSite.url(QStringLiteral("/mac/Corvandle-Mac.dmg"));
    site.downloadPageURL = updateSite.url(QStringLiteral("/mac/"));
    // The running version comes from kRunningVersion. Opening a URL only records it in openedUrls
    // and reports success.
    updates = std::make_unique<UpdateCheck>(http, site, [] { return QString::fromLatin1(kRunningVersion); },
                                            [this](const QUrl& url) {
                                                openedUrls.append(url);
                                                return true;
                                            });

    // The library file is written only when a library is given, to
    // data/CorvandleMac/recordings.json. If the file cannot be opened, nothing is written and no
    // error is raised.
    if (!options.library.isEmpty()) {
        const QString base = dir.path() + QStringLiteral("/data/CorvandleMac");
        QDir().mkpath(base);
        QFile file(base + QStringLiteral("/recordings.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(library::encodeRecordingLibrary(options.library).bytes);
    }

    // Recordings in progress go to ActiveCapture under the temporary directory, and exports go to
    // Exports.
    const std::filesystem::path root(QFile::encodeName(dir.path()).toStdString());
    engine = std::make_unique<audio::MacAudioCaptureEngine>(
        backend, clock, audio::MacAudioCaptureEngine::Folders{root / "ActiveCapture", root / "Exports"});
    calendar = std::make_unique<MacCalendarService>(calendarStore, notifier, [] { return now().toUTC(); });
    library = std::make_unique<library::MacSyncCoordinator>(
        delivery, library::MacSyncCoordinator::CaptureRecovery(),
        library::MacSyncCoordinator::RowActionTargets{desktopActions, QUrl(QString::fromLatin1(kWebApp))});
    system = std::make_unique<MacSystemService>(*loginItem, microphone, calendarStore, hotKeys, *updates);
    devices = std::make_unique<audio::MacAudioDeviceManager>(catalog);
    detector = std::make_unique<MacMeetingDetector>(catalog, desktop, desktop, notifier,
                                                    [] { return now().toUTC(); });
    // The calendar's first refresh, posted by its constructor.
    QCoreApplication::processEvents();
}

// The members that are not reset here are destroyed after this body has run, so these services
// always go before them.
PanelServices::~PanelServices()
{
    // In the coordinator's order, reversed.
    detector.reset();
    devices.reset();
    system.reset();
    library.reset();
    calendar.reset();
    engine.reset();
}

// Sets the given app as running and the default input as in use, then makes the detector check at
// once instead of waiting.
void PanelServices::detectCall(const QString& identifier)
{
    desktop.running = {identifier};
    catalog.setDefaultInputRunning(true);
    detector->detectCall();
}

// Sets the store's access and events, then waits for the refresh to finish, so the calendar shows
// them as soon as this returns.
void PanelServices::setCalendar(CalendarAuthorization access, const QList<CalendarEvent>& events)
{
    calendarStore.authorization = access;
    calendarStore.storedEvents = events;
    awaitTask(calendar->refreshUpcomingMeetings());
}

// Waits for the fake capture to start. If it fails, qFatal stops the whole test run.
void PanelServices::startRecording()
{
    const auto started = awaitTask(engine->startCapture(true, true, std::nullopt));
    if (!started)
        qFatal("the fake capture did not start");
}

void PanelServices::serveUpdateManifest(const QString& version, bool holdAnswers)
{
    // The version sits under "macos", the member the UpdateCheck was told to read.
    ScriptedReply reply = ScriptedReply::json(200, QJsonObject{{"macos", QJsonObject{{"version", version}}}});
    if (holdAnswers)
        reply.held();
    updateSite.on("GET", "/desktop-version.json", reply);
}

void PanelServices::checkForUpdates()
{
    // Starts a check, then waits until the system service reports that it is no longer checking.
    system->checkForUpdates(false);
    waitUntil([this] { return !system->isCheckingUpdates(); });
}

// Each call makes a fresh random id, so items never clash. The file name is that id's text
// followed by .m4a, and the recording date is fixed at 08:00 UTC.
library::MacRecordingItem recordingItem(const QString& title, library::MacSyncState state, double duration,
                                        const library::MacSyncDestination& destination)
{
    const QUuid id = QUuid::createUuid();
    return library::MacRecordingItem(id, title, QDateTime(QDate(2025, 3, 10), QTime(8, 0), Qt::UTC), duration,
                                     uuidText(id) + QStringLiteral(".m4a"), destination, std::nullopt,
                                     std::nullopt, true, true, std::nullopt, {}, {}, state, std::nullopt, std::nullopt);
}

} // namespace corvandle::test
