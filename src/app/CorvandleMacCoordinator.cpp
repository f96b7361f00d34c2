/*
 * Joins the account, audio, calendar, library, system, device and meeting-detection services into
 * the one object the views use. The constructor builds the services from their factories and
 * mirrors their lists in keyed list models, refreshed on each change signal. It also turns the
 * services' notify signals into `changed` and installs hotkey and detector callbacks that check a
 * lifetime watch. Starts and stops run as coroutines posted to the scheduler. m_startPending,
 * m_stopsPending and the shared m_stopsDone hand-off keep a start behind any stop still exporting.
 * They also let a quit end the application once, after every stop has handed its recording to the
 * library.
 */
#include "app/CorvandleMacCoordinator.h"

#include "common/Publish.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <utility>

namespace corvandle::app {

using library::MacLiveNote;
using library::MacSyncDestination;

namespace {

// An absent value shows as an empty string in QML.
QString text(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

// Each role is a name paired with a getter that turns one recording into a QVariant; the
// recording's UUID is shown without braces.
QList<CorvandleMacCoordinator::RecordingsModel::Role> recordingRoles()
{
    using library::MacRecordingItem;
    return {
        {"recordingID", [](const MacRecordingItem& item) { return QVariant(item.id().toString(QUuid::WithoutBraces)); }},
        {"title", [](const MacRecordingItem& item) { return QVariant(item.title); }},
        {"createdAt", [](const MacRecordingItem& item) { return QVariant(item.createdAt); }},
        {"duration", [](const MacRecordingItem& item) { return QVariant(item.duration); }},
        {"destination", [](const MacRecordingItem& item) { return QVariant::fromValue(item.destination); }},
        {"folderID", [](const MacRecordingItem& item) { return QVariant(text(item.folderID)); }},
        {"folderName", [](const MacRecordingItem& item) { return QVariant(text(item.folderName)); }},
        {"capturedSystemAudio", [](const MacRecordingItem& item) { return QVariant(item.capturedSystemAudio); }},
        {"capturedMicrophone", [](const MacRecordingItem& item) { return QVariant(item.capturedMicrophone); }},
        {"transcript", [](const MacRecordingItem& item) { return QVariant(text(item.transcript)); }},
        {"liveNotes",
         [](const MacRecordingItem& item) {
             // Each note goes in as a value of its own type, so QML reads a list of note values.
             QVariantList notes;
             notes.reserve(item.liveNotes.size());
             for (const MacLiveNote& note : item.liveNotes)
                 notes.append(QVariant::fromValue(note));
             return QVariant(notes);
         }},
        // "pending", "transcribing", "syncing", "synced" or "failed".
        {"syncState", [](const MacRecordingItem& item) { return QVariant(library::rawValue(item.syncState)); }},
        {"syncErrorMessage", [](const MacRecordingItem& item) { return QVariant(text(item.syncErrorMessage)); }},
        {"remoteRecordingID", [](const MacRecordingItem& item) { return QVariant(text(item.remoteRecordingID)); }},
    };
}

} // namespace

// Takes the first of these that applies: the trimmed custom title, the title of a meeting
// happening now, the detected call's application name, or else the translated default with month,
// day, hour and minute. A custom title made only of spaces trims to empty and falls through.
QString chooseRecordingTitle(const QString& customTitle, const std::optional<library::MacUpcomingMeeting>& nextMeeting,
                             const std::optional<QString>& detectedCallAppName, const QDateTime& now,
                             const QLocale& locale)
{
    const QString trimmed = customTitle.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (nextMeeting && nextMeeting->isHappeningNow)
        return nextMeeting->title;
    if (detectedCallAppName)
        return *detectedCallAppName;
    return qtTrId("recording.defaultTitle").arg(locale.toString(now, QStringLiteral("MM-dd HH:mm")));
}

// Delegates with default Options; the other constructor fills in their empty scheduler and quit
// action.
CorvandleMacCoordinator::CorvandleMacCoordinator(CoordinatorServices services, QObject* parent)
    : CorvandleMacCoordinator(std::move(services), Options(), parent)
{
}

CorvandleMacCoordinator::CorvandleMacCoordinator(CoordinatorServices services, Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // The defaults are filled in here, so later code calls the scheduler and the quit action
    // without checking for empty ones.
    if (!m_options.scheduler)
        m_options.scheduler = &MainThreadScheduler::eventLoop();
    if (!m_options.quitApplication)
        m_options.quitApplication = [] { QCoreApplication::exit(0); };

    m_notesPanel = services.notesPanel();
    m_authService = services.account();
    m_audioEngine = services.engine();
    m_calendarService = services.calendar();
    // The library is built from the account and the engine, so both must already exist at this
    // point.
    m_syncCoordinator = services.library(*m_authService, *m_audioEngine);
    m_systemService = services.system();
    m_deviceManager = services.devices();
    m_meetingDetector = services.detector();
    // The models read the services for their first contents, so they are created after every
    // service.
    createModels();

    for (QObject* service : std::initializer_list<QObject*>{m_authService.get(), m_audioEngine.get(),
                                                            m_calendarService.get(), m_syncCoordinator.get(),
                                                            m_systemService.get(), m_deviceManager.get(),
                                                            m_meetingDetector.get()})
        forwardChanges(service);
    installServiceCallbacks();

    // The start-up job: recordings left by a crash go into the library. Deliveries the last
    // process did not finish, and those of the recovered recordings, wait for the account:
    // started before its profile arrived, a delivery would fail for want of it.
    postTask([this] {
        // Runs from the scheduler, not inside the constructor.
        m_syncCoordinator->recoverInterruptedRecordings();
        // When no restore is under way, deliveries resume at once. Otherwise a single-shot
        // connection resumes them on the first accountRestoreFinished; with the library as its
        // context, the connection is dropped if the library goes first.
        if (!m_authService->isRestoringAccount()) {
            m_syncCoordinator->resumeUnfinishedDeliveries();
            return;
        }
        connect(
            m_authService.get(), &account::MacAccountAuthService::accountRestoreFinished,
            m_syncCoordinator.get(),
            [library = m_syncCoordinator.get()] { library->resumeUnfinishedDeliveries(); },
            Qt::SingleShotConnection);
    });
}

CorvandleMacCoordinator::~CorvandleMacCoordinator()
{
    // Ended first, so coroutines suspended in this object find their watch ended when they resume,
    // and they return.
    m_lifetime.end();
    // A start waiting for a stop's hand-off ends now (it checks the lifetime).
    if (m_stopsDone)
        m_stopsDone->set(false);
    // The services outlive nothing of ours: drop the callbacks that point here first.
    m_systemService->setOnToggleRecordingHotkey({});
    m_systemService->setOnBookmarkHotkey({});
    m_meetingDetector->setShouldSuppressDetection({});
    m_meetingDetector->setOnStartRecordingFromNotification({});
}

void CorvandleMacCoordinator::createModels()
{
    using account::MacTeamFolder;
    using account::MacTeamWorkspace;
    using audio::MacAudioInputDevice;

    // Each model takes a key function, its named roles and this object as its parent.
    m_liveNotesModel = new LiveNotesModel(
        [](const MacLiveNote& note) { return note.id; },
        {{"noteID", [](const MacLiveNote& note) { return QVariant(note.noteID()); }},
         {"elapsedSeconds", [](const MacLiveNote& note) { return QVariant(note.elapsedSeconds); }},
         {"text", [](const MacLiveNote& note) { return QVariant(note.text); }},
         {"isBookmark", [](const MacLiveNote& note) { return QVariant(note.isBookmark()); }},
         {"createdAt", [](const MacLiveNote& note) { return QVariant(note.createdAt); }}},
        this);

    m_teamFoldersModel = new TeamFoldersModel(
        [](const MacTeamFolder& folder) { return folder.id; },
        {{"folderID", [](const MacTeamFolder& folder) { return QVariant(folder.id); }},
         {"name", [](const MacTeamFolder& folder) { return QVariant(folder.name); }}},
        this);
    // The folder list is rebuilt when the selected destination changes and when the account's
    // folder map changes.
    const auto refreshFolders = [this] { m_teamFoldersModel->setItems(teamFolders()); };
    connect(this, &CorvandleMacCoordinator::selectedDestinationChanged, m_teamFoldersModel, refreshFolders);
    connect(m_authService.get(), &account::MacAccountAuthService::foldersByTeamIDChanged, m_teamFoldersModel,
            refreshFolders);

    m_teamsModel = new TeamsModel(
        [](const MacTeamWorkspace& team) { return team.id; },
        {{"teamID", [](const MacTeamWorkspace& team) { return QVariant(team.id); }},
         {"name", [](const MacTeamWorkspace& team) { return QVariant(team.name); }},
         {"planTier", [](const MacTeamWorkspace& team) { return QVariant(text(team.planTier)); }},
         {"memberRole", [](const MacTeamWorkspace& team) { return QVariant(text(team.memberRole)); }},
         {"destination",
          [](const MacTeamWorkspace& team) { return QVariant::fromValue(MacSyncDestination::team(team.id, team.name)); }}},
        this);
    // Filled once now, then replaced whenever the account reports new teams.
    m_teamsModel->setItems(m_authService->teams());
    connect(m_authService.get(), &account::MacAccountAuthService::teamsChanged, m_teamsModel,
            [this] { m_teamsModel->setItems(m_authService->teams()); });

    m_recordingsModel = new RecordingsModel([](const library::MacRecordingItem& item) { return item.id(); },
                                            recordingRoles(), this);
    m_recordingsModel->setItems(m_syncCoordinator->recordings());
    connect(m_syncCoordinator.get(), &library::MacSyncCoordinator::recordingsChanged, m_recordingsModel,
            [this] { m_recordingsModel->setItems(m_syncCoordinator->recordings()); });

    m_inputDevicesModel = new InputDevicesModel(
        [](const MacAudioInputDevice& device) { return device.uid(); },
        {{"uid", [](const MacAudioInputDevice& device) { return QVariant(device.uid()); }},
         {"name", [](const MacAudioInputDevice& device) { return QVariant(device.name()); }},
         {"deviceID", [](const MacAudioInputDevice& device) { return QVariant(device.id()); }}},
        this);
    m_inputDevicesModel->setItems(m_deviceManager->inputDevices());
    connect(m_deviceManager.get(), &audio::MacAudioDeviceManager::inputDevicesChanged, m_inputDevicesModel,
            [this] { m_inputDevicesModel->setItems(m_deviceManager->inputDevices()); });

    // A problem the engine notices while a recording runs (a stream that ended, a full disk)
    // goes on the recorder's error line like the start's tap warning: the engine keeps
    // recording, so without it the user would learn of the loss only from the file.
    connect(m_audioEngine.get(), &audio::MacAudioCaptureEngine::lastWarningChanged, this, [this] {
        // Only a warning that arrives during a recording is shown. A later change of the warning
        // does not clear the message; the next start does.
        if (m_audioEngine->isRecording() && m_audioEngine->lastWarning())
            setRecorderErrorMessage(m_audioEngine->lastWarning());
    });
}

void CorvandleMacCoordinator::forwardChanges(QObject* service)
{
    // Every published property's NOTIFY signal becomes one `changed`.
    const QMetaObject* meta = service->metaObject();
    // Forwarding into a signal needs that signal's QMetaMethod, because each notify signal is
    // known here only by index.
    const QMetaMethod forward = QMetaMethod::fromSignal(&CorvandleMacCoordinator::changed);
    QSet<int> connected;
    // Starts past QObject's own properties, so objectName is not forwarded.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Several properties may share one notify signal. The set connects each signal once, so
        // one emission gives one `changed`, not one per property.
        if (!property.hasNotifySignal() || connected.contains(property.notifySignalIndex()))
            continue;
        connected.insert(property.notifySignalIndex());
        connect(service, property.notifySignal(), this, forward);
    }
}

void CorvandleMacCoordinator::postTask(std::function<void()> work)
{
    m_options.scheduler->post(this, std::move(work));
}

void CorvandleMacCoordinator::installServiceCallbacks()
{
    // Each callback holds the coordinator weakly: once it is gone they do nothing
    // (and the suppression test answers true).
    const Lifetime::Watch alive = m_lifetime.watch();
    m_systemService->setOnToggleRecordingHotkey([this, alive] {
        if (!alive.ended())
            handleToggleRecordingHotkey();
    });
    m_systemService->setOnBookmarkHotkey([this, alive] {
        if (!alive.ended())
            handleBookmarkHotkey();
    });
    m_meetingDetector->setShouldSuppressDetection([this, alive] { return alive.ended() || shouldSuppressDetection(); });
    m_meetingDetector->setOnStartRecordingFromNotification([this, alive](const QString& title) {
        if (!alive.ended())
            startRecordingFromNotification(title);
    });
}

void CorvandleMacCoordinator::handleToggleRecordingHotkey()
{
    // The state is read when the posted task runs, not when the key is pressed. A running
    // recording stops; when signed in, a recording starts with an empty title; when signed out,
    // nothing happens.
    postTask([this] {
        if (m_audioEngine->isRecording())
            stopRecording();
        else if (m_authService->isSignedIn())
            startRecording(QString());
    });
}

void CorvandleMacCoordinator::handleBookmarkHotkey()
{
    // Outside a recording the key does nothing.
    if (m_audioEngine->isRecording())
        addBookmark();
}

bool CorvandleMacCoordinator::shouldSuppressDetection() const
{
    if (!m_authService->isSignedIn())
        return true;
    return m_audioEngine->isRecording();
}

void CorvandleMacCoordinator::startRecordingFromNotification(const QString& title)
{
    // Checks again when the task runs, since a recording may have started or the user may have
    // signed out after the notification. A meeting happening now wins over the notification's
    // title.
    postTask([this, title] {
        if (m_audioEngine->isRecording() || !m_authService->isSignedIn())
            return;
        const auto meeting = m_calendarService->nextMeeting();
        startRecording(meeting && meeting->isHappeningNow ? meeting->title : title);
    });
}

QCoro::Task<> CorvandleMacCoordinator::startRecording(QString customTitle)
{
    // A second start would wipe the running (or starting) recording's title and notes.
    if (m_startPending || m_audioEngine->isRecording() || m_quitRequested)
        co_return;
    // Set before the first suspension, so a start that arrives while this one waits returns at the
    // guard above.
    m_startPending = true;
    const Lifetime::Watch alive = m_lifetime.watch();

    // A stop still exporting reads the title and notes after the engine returns:
    // let it hand its own recording on before this one takes them over.
    while (m_stopsDone) {
        // Copied because the stop that settles the hand-off also resets m_stopsDone. The loop
        // checks again because a newer stop may have created a new hand-off by the time this
        // resumes.
        const PendingResult<bool> handOff = *m_stopsDone;
        co_await handOff;
        if (alive.ended())
            co_return;
    }
    // Checked again after the wait, because a quit may have come in or the engine may already be
    // recording.
    if (m_quitRequested || m_audioEngine->isRecording()) {
        m_startPending = false;
        if (m_quitRequested && m_stopsPending == 0)
            quitApplicationOnce(); // the stop it waited for left the quit to it
        co_return;
    }

    // The error line, devices, title and notes are set up before the engine is asked. The title
    // comes from the calendar and detector state at this moment.
    setRecorderErrorMessage(std::nullopt);
    m_deviceManager->refreshDevices();
    const auto& call = m_meetingDetector->detectedCall();
    setActiveMeetingTitle(chooseRecordingTitle(customTitle, m_calendarService->nextMeeting(),
                                               call ? std::optional<QString>(call->appName) : std::nullopt,
                                               m_options.clock()));
    setLiveNotes({});

    // Captures with the current system-audio and microphone switches and the selected input
    // device, all read once here.
    const auto started =
        co_await m_audioEngine->startCapture(m_captureSystemAudio, m_captureMicrophone, m_deviceManager->selectedDeviceID());
    // If the coordinator is gone, the result is dropped without touching any member.
    if (alive.ended())
        co_return;
    m_startPending = false;
    if (m_quitRequested) {
        // The quit waited for the engine: what it started is stopped and handed on like any
        // running recording (the stop then ends the application), not left behind as a
        // capture for the next launch.
        if (started)
            co_await stopRecording();
        else if (m_stopsPending == 0)
            quitApplicationOnce();
        co_return;
    }
    if (started) {
        m_systemService->refreshStatus();
        // A start can succeed without the system-audio tap; in that case the engine's warning goes
        // on the error line.
        if (m_captureSystemAudio && !m_audioEngine->systemAudioTapActive() && m_audioEngine->lastWarning())
            setRecorderErrorMessage(m_audioEngine->lastWarning());
        m_notesPanel->show();
    } else {
        // On failure the engine's error becomes the user-facing message and the notes panel stays
        // hidden.
        setRecorderErrorMessage(audio::MacAudioCaptureEngine::errorDescription(started.error()));
        m_notesPanel->hide();
    }
}

QCoro::Task<> CorvandleMacCoordinator::stopRecording()
{
    m_notesPanel->hide();
    // Overlapping stops share one hand-off: the first creates it and only the last to finish
    // settles it. With two stops, the count goes 0 to 1 and creates the hand-off, then 1 to 2 and
    // reuses it. The first stop to end takes it from 2 to 1; the second takes it from 1 to 0 and
    // settles it with true.
    if (m_stopsPending++ == 0)
        m_stopsDone.emplace();
    const Lifetime::Watch alive = m_lifetime.watch();
    const std::optional<audio::MacCaptureResult> capture = co_await m_audioEngine->stopCapture();
    if (alive.ended())
        co_return;
    // Without a capture nothing is added to the library, but the counting below still runs, so
    // waiting starts are released.
    if (capture) {
        // Read now, after the engine returned: what changed during the export goes with this recording.
        const QList<MacLiveNote> notes = m_liveNotes;
        const QString title = m_activeMeetingTitle;
        const MacSyncDestination destination = m_selectedDestination;
        const std::optional<QString> folderID = m_selectedTeamFolderID;
        const std::optional<QString> folderName = selectedFolderName();
        // Cleared only after the copies above, so the next recording starts without these notes or
        // this title.
        setLiveNotes({});
        setActiveMeetingTitle(QString());
        m_syncCoordinator->addRecording(*capture, title, destination, folderID, folderName, notes);
    }
    if (--m_stopsPending == 0) {
        m_stopsDone->set(true);
        m_stopsDone.reset();
    }
    // Emitted for every stop, with or without a capture.
    emit stopFinished();
    // Quits only when no stop is left and no start waits; a pending start quits by itself once the
    // engine answers.
    if (m_quitRequested && m_stopsPending == 0 && !m_startPending)
        quitApplicationOnce();
}

void CorvandleMacCoordinator::requestStartRecording(const QString& customTitle)
{
    // Posted, so a call from QML returns at once and the recording starts from the scheduler.
    postTask([this, customTitle] { startRecording(customTitle); });
}

void CorvandleMacCoordinator::requestStopRecording()
{
    postTask([this] { stopRecording(); });
}

void CorvandleMacCoordinator::quit()
{
    // A second quit does nothing, because the first has already chosen its path.
    if (m_quitRequested)
        return;
    m_quitRequested = true;
    // A running recording is stopped and handed on first; that stop then quits.
    if (m_audioEngine->isRecording())
        stopRecording();
    else if (m_stopsPending == 0 && !m_startPending)
        quitApplicationOnce();
    // Otherwise the stop under way quits once it has handed its recording on, and a start
    // under way once the engine has answered, after stopping and handing on what it started.
}

void CorvandleMacCoordinator::quitApplicationOnce()
{
    // A stop, a start or quit() itself can each reach this; the flag lets quitApplication run at
    // most once.
    if (std::exchange(m_applicationQuit, true))
        return;
    m_options.quitApplication();
}

void CorvandleMacCoordinator::togglePause()
{
    m_audioEngine->togglePause();
}

MacLiveNote CorvandleMacCoordinator::stampedNote(const QString& text) const
{
    const double elapsed = m_audioEngine->elapsedSeconds();
    // An elapsed time that is NaN, infinite, zero or negative is stamped as 0, so -0.2 gives 0.0.
    return MacLiveNote{QUuid::createUuid(), std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0.0, text,
                       QDateTime::currentDateTimeUtc()};
}

void CorvandleMacCoordinator::addBookmark()
{
    // Copied, appended to, then set, so setLiveNotes compares against the old list and emits once.
    QList<MacLiveNote> notes = m_liveNotes;
    notes.append(stampedNote(QString()));
    setLiveNotes(std::move(notes));
}

bool CorvandleMacCoordinator::addLiveNote(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Text made only of whitespace is refused with false; accepted text is stored trimmed.
    if (trimmed.isEmpty())
        return false;
    QList<MacLiveNote> notes = m_liveNotes;
    notes.append(stampedNote(trimmed));
    setLiveNotes(std::move(notes));
    return true;
}

void CorvandleMacCoordinator::signOut()
{
    // The stop is posted and runs later, after the reset below, so the recording it hands on takes
    // the personal destination and no folder.
    if (m_audioEngine->isRecording())
        postTask([this] { stopRecording(); });
    m_notesPanel->hide();
    setSelectedDestination(MacSyncDestination::personalICloud());
    setSelectedTeamFolderID(std::nullopt);
    m_authService->signOut();
}

void CorvandleMacCoordinator::setSelectedDestination(const MacSyncDestination& destination)
{
    // Emits only on a real change, but the follow-up below always runs, so picking the same team
    // again clears its folder and reloads its folders.
    if (destination != m_selectedDestination) {
        m_selectedDestination = destination;
        emit selectedDestinationChanged();
    }
    selectedDestinationDidChange();
}

void CorvandleMacCoordinator::selectedDestinationDidChange()
{
    // Any change of destination drops the folder choice, and a team's folders are then loaded from
    // a posted task.
    setSelectedTeamFolderID(std::nullopt);
    if (!m_selectedDestination.isTeam())
        return;
    const QString teamID = m_selectedDestination.teamID();
    postTask([this, teamID] { m_authService->loadFolders(teamID); });
}

void CorvandleMacCoordinator::setSelectedTeamFolderID(const std::optional<QString>& folderID)
{
    publish(this, m_selectedTeamFolderID, folderID, &CorvandleMacCoordinator::selectedTeamFolderIDChanged);
}

void CorvandleMacCoordinator::setSelectedTeamFolderIDText(const QString& folderID)
{
    // An empty string stands for no folder.
    setSelectedTeamFolderID(folderID.isEmpty() ? std::nullopt : std::optional<QString>(folderID));
}

void CorvandleMacCoordinator::setRecorderErrorMessageText(const QString& message)
{
    setRecorderErrorMessage(message.isEmpty() ? std::nullopt : std::optional<QString>(message));
}

void CorvandleMacCoordinator::setCaptureSystemAudio(bool value)
{
    publish(this, m_captureSystemAudio, value, &CorvandleMacCoordinator::captureSystemAudioChanged);
}

void CorvandleMacCoordinator::setCaptureMicrophone(bool value)
{
    publish(this, m_captureMicrophone, value, &CorvandleMacCoordinator::captureMicrophoneChanged);
}

void CorvandleMacCoordinator::setActiveMeetingTitle(const QString& title)
{
    publish(this, m_activeMeetingTitle, title, &CorvandleMacCoordinator::activeMeetingTitleChanged);
}

void CorvandleMacCoordinator::setLiveNotes(QList<MacLiveNote> notes)
{
    // An equal list changes nothing: there is no model reset and no signal.
    if (m_liveNotes == notes)
        return;
    m_liveNotes = std::move(notes);
    // The model is updated before the signal, so a listener of liveNotesChanged finds it already
    // matching.
    m_liveNotesModel->setItems(m_liveNotes);
    emit liveNotesChanged();
}

void CorvandleMacCoordinator::setRecorderErrorMessage(const std::optional<QString>& message)
{
    publish(this, m_recorderErrorMessage, message, &CorvandleMacCoordinator::recorderErrorMessageChanged);
}

QList<account::MacTeamFolder> CorvandleMacCoordinator::teamFolders() const
{
    if (!m_selectedDestination.isTeam())
        return {};
    // A team whose folders have not been loaded gives an empty list, just like a personal
    // destination.
    return m_authService->foldersByTeamID().value(m_selectedDestination.teamID());
}

std::optional<QString> CorvandleMacCoordinator::selectedFolderName() const
{
    // None is returned when no folder is chosen, or when the chosen ID is not among the team's
    // loaded folders.
    if (!m_selectedTeamFolderID)
        return std::nullopt;
    for (const account::MacTeamFolder& folder : teamFolders()) {
        if (folder.id == *m_selectedTeamFolderID)
            return folder.name;
    }
    return std::nullopt;
}

} // namespace corvandle::app
