#pragma once

// The application-wide object: owns every service and runs a recording from
// the start request to the hand-off to the library.
//
// Main thread only. startRecording() and stopRecording() suspend while the
// engine starts (the microphone permission prompt) or stops (the export);
// other operations may run meanwhile. Work "on a main-thread task" (the
// sign-out's stop, the destination's folder load, the hot-key and
// notification starts) goes through the injected MainThreadScheduler and runs
// after the caller has returned, in the order posted.
//
// Recording control, beyond the engine's own states:
// - a start while another start is pending or a recording runs is ignored
//   (it would wipe the running recording's title and notes);
// - a start while a stop still awaits its export waits for that stop to hand
//   its recording on, so each recording keeps its own title and notes;
// - quit() while recording stops the recording and hands it on first; quit()
//   while a start waits for the engine lets the engine answer, then stops and
//   hands on what it started.

#include "account/MacAccountAuthService.h"
#include "app/CoordinatorPorts.h"
#include "app/KeyedListModel.h"
#include "app/MainThreadScheduler.h"
#include "audio/MacAudioCaptureEngine.h"
#include "audio/MacAudioDeviceManager.h"
#include "common/Lifetime.h"
#include "integration/MacCalendarService.h"
#include "integration/MacMeetingDetector.h"
#include "integration/MacSystemService.h"
#include "library/MacLiveNote.h"
#include "library/MacSyncCoordinator.h"
#include "library/MacSyncDestination.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QUuid>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvandle::app {

// Makes each service; the coordinator calls them once, in the order of the
// fields. The production set lives in the application; tests give fakes.
struct CoordinatorServices {
    std::function<std::unique_ptr<NotesPanel>()> notesPanel;
    std::function<std::unique_ptr<account::MacAccountAuthService>()> account;
    std::function<std::unique_ptr<audio::MacAudioCaptureEngine>()> engine;
    std::function<std::unique_ptr<integration::MacCalendarService>()> calendar;
    std::function<std::unique_ptr<library::MacSyncCoordinator>(account::MacAccountAuthService&, audio::MacAudioCaptureEngine&)>
        library;
    std::function<std::unique_ptr<integration::MacSystemService>()> system;
    std::function<std::unique_ptr<audio::MacAudioDeviceManager>()> devices;
    std::function<std::unique_ptr<integration::MacMeetingDetector>()> detector;
};

// The title of a new recording: the custom title trimmed, when not empty; else
// the meeting happening now; else the detected call's application; else the
// default title with the date as "MM-dd HH:mm" in `locale` and `now`'s zone.
QString chooseRecordingTitle(const QString& customTitle, const std::optional<library::MacUpcomingMeeting>& nextMeeting,
                             const std::optional<QString>& detectedCallAppName, const QDateTime& now,
                             const QLocale& locale = QLocale());

class CorvandleMacCoordinator : public QObject {
    Q_OBJECT
    // The services, for the views: `coordinator.audioEngine.elapsedSeconds`.
    Q_PROPERTY(corvandle::account::MacAccountAuthService* authService READ authServiceObject CONSTANT)
    Q_PROPERTY(corvandle::audio::MacAudioCaptureEngine* audioEngine READ audioEngineObject CONSTANT)
    Q_PROPERTY(corvandle::integration::MacCalendarService* calendarService READ calendarServiceObject CONSTANT)
    Q_PROPERTY(corvandle::library::MacSyncCoordinator* syncCoordinator READ syncCoordinatorObject CONSTANT)
    Q_PROPERTY(corvandle::integration::MacSystemService* systemService READ systemServiceObject CONSTANT)
    Q_PROPERTY(corvandle::audio::MacAudioDeviceManager* deviceManager READ deviceManagerObject CONSTANT)
    Q_PROPERTY(corvandle::integration::MacMeetingDetector* meetingDetector READ meetingDetectorObject CONSTANT)

    // Published state. For the views an empty text stands for "none".
    Q_PROPERTY(corvandle::library::MacSyncDestination selectedDestination READ selectedDestination WRITE
                   setSelectedDestination NOTIFY selectedDestinationChanged)
    Q_PROPERTY(QString selectedTeamFolderID READ selectedTeamFolderIDText WRITE setSelectedTeamFolderIDText NOTIFY
                   selectedTeamFolderIDChanged)
    Q_PROPERTY(bool captureSystemAudio READ captureSystemAudio WRITE setCaptureSystemAudio NOTIFY
                   captureSystemAudioChanged)
    Q_PROPERTY(bool captureMicrophone READ captureMicrophone WRITE setCaptureMicrophone NOTIFY
                   captureMicrophoneChanged)
    Q_PROPERTY(QString activeMeetingTitle READ activeMeetingTitle NOTIFY activeMeetingTitleChanged)
    Q_PROPERTY(QString recorderErrorMessage READ recorderErrorMessageText WRITE setRecorderErrorMessageText NOTIFY
                   recorderErrorMessageChanged)

    // Lists, as models keyed by id that update their rows in place.
    // liveNotes: noteID, elapsedSeconds, text, isBookmark, createdAt.
    Q_PROPERTY(corvandle::app::KeyedListModel* liveNotes READ liveNotesModel CONSTANT)
    // teamFolders (the selected team's, as teamFolders()): folderID, name.
    Q_PROPERTY(corvandle::app::KeyedListModel* teamFolders READ teamFoldersModel CONSTANT)
    // The account's teams: teamID, name, planTier, memberRole, destination (the team's).
    Q_PROPERTY(corvandle::app::KeyedListModel* teams READ teamsModel CONSTANT)
    // The library's recordings, newest first: see recordingRoles() in the source.
    Q_PROPERTY(corvandle::app::KeyedListModel* recordings READ recordingsModel CONSTANT)
    // The device manager's input devices: uid, name, deviceID.
    Q_PROPERTY(corvandle::app::KeyedListModel* inputDevices READ inputDevicesModel CONSTANT)

public:
    using Clock = std::function<QDateTime()>;
    struct Options {
        MainThreadScheduler* scheduler = &MainThreadScheduler::eventLoop();
        Clock clock = [] { return QDateTime::currentDateTime(); };
        // Ends the application; quit() calls it once a running recording is handed on.
        std::function<void()> quitApplication;
    };

    explicit CorvandleMacCoordinator(CoordinatorServices services, QObject* parent = nullptr);
    CorvandleMacCoordinator(CoordinatorServices services, Options options, QObject* parent = nullptr);
    ~CorvandleMacCoordinator() override;

    // Services, created in this order.
    NotesPanel& notesPanel() const { return *m_notesPanel; }
    account::MacAccountAuthService& authService() const { return *m_authService; }
    audio::MacAudioCaptureEngine& audioEngine() const { return *m_audioEngine; }
    integration::MacCalendarService& calendarService() const { return *m_calendarService; }
    library::MacSyncCoordinator& syncCoordinator() const { return *m_syncCoordinator; }
    integration::MacSystemService& systemService() const { return *m_systemService; }
    audio::MacAudioDeviceManager& deviceManager() const { return *m_deviceManager; }
    integration::MacMeetingDetector& meetingDetector() const { return *m_meetingDetector; }

    // Published state.
    const library::MacSyncDestination& selectedDestination() const { return m_selectedDestination; }
    // Runs selectedDestinationDidChange after every assignment, also of an equal value.
    void setSelectedDestination(const library::MacSyncDestination& destination);
    const std::optional<QString>& selectedTeamFolderID() const { return m_selectedTeamFolderID; }
    void setSelectedTeamFolderID(const std::optional<QString>& folderID);
    bool captureSystemAudio() const { return m_captureSystemAudio; }
    void setCaptureSystemAudio(bool value);
    bool captureMicrophone() const { return m_captureMicrophone; }
    void setCaptureMicrophone(bool value);
    const QString& activeMeetingTitle() const { return m_activeMeetingTitle; }
    const QList<library::MacLiveNote>& liveNotes() const { return m_liveNotes; }
    const std::optional<QString>& recorderErrorMessage() const { return m_recorderErrorMessage; }
    void setRecorderErrorMessage(const std::optional<QString>& message);

    // Recording operations.
    QCoro::Task<> startRecording(QString customTitle);
    QCoro::Task<> stopRecording();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void addBookmark();
    // Adds the text, trimmed, as a note; false (nothing added) when only white space is
    // left, so that a view keeps what the user typed.
    Q_INVOKABLE bool addLiveNote(const QString& text);
    Q_INVOKABLE void signOut();
    // Stops a running (or starting) recording and hands it on, then ends the application.
    Q_INVOKABLE void quit();
    // For the views: startRecording() and stopRecording() as main-thread tasks
    // that nobody awaits; they run after the caller has returned and report
    // only through published state.
    Q_INVOKABLE void requestStartRecording(const QString& customTitle);
    Q_INVOKABLE void requestStopRecording();

    // The personal cloud destination, for the views to assign (a team's comes
    // with its row of `teams`).
    Q_INVOKABLE corvandle::library::MacSyncDestination personalICloudDestination() const
    {
        return library::MacSyncDestination::personalICloud();
    }

    QList<account::MacTeamFolder> teamFolders() const;
    std::optional<QString> selectedFolderName() const;

    // The lists the models show, for C++ view models.
    using LiveNotesModel = KeyedItemsModel<library::MacLiveNote, QUuid>;
    using TeamFoldersModel = KeyedItemsModel<account::MacTeamFolder, QString>;
    using TeamsModel = KeyedItemsModel<account::MacTeamWorkspace, QString>;
    using RecordingsModel = KeyedItemsModel<library::MacRecordingItem, QUuid>;
    using InputDevicesModel = KeyedItemsModel<audio::MacAudioInputDevice, QString>;
    LiveNotesModel& liveNotesList() const { return *m_liveNotesModel; }
    TeamFoldersModel& teamFoldersList() const { return *m_teamFoldersModel; }
    TeamsModel& teamsList() const { return *m_teamsModel; }
    RecordingsModel& recordingsList() const { return *m_recordingsModel; }
    InputDevicesModel& inputDevicesList() const { return *m_inputDevicesModel; }

    // The callbacks installed on the services (public for the tests).
    void handleToggleRecordingHotkey();
    void handleBookmarkHotkey();
    bool shouldSuppressDetection() const;
    void startRecordingFromNotification(const QString& title);

signals:
    // Any published change of any service: one service change, one signal.
    void changed();
    void selectedDestinationChanged();
    void selectedTeamFolderIDChanged();
    void captureSystemAudioChanged();
    void captureMicrophoneChanged();
    void activeMeetingTitleChanged();
    void liveNotesChanged();
    void recorderErrorMessageChanged();
    // A stop finished: its recording was handed on, or there was none.
    void stopFinished();

private:
    // The property readers of the views.
    account::MacAccountAuthService* authServiceObject() const { return m_authService.get(); }
    audio::MacAudioCaptureEngine* audioEngineObject() const { return m_audioEngine.get(); }
    integration::MacCalendarService* calendarServiceObject() const { return m_calendarService.get(); }
    library::MacSyncCoordinator* syncCoordinatorObject() const { return m_syncCoordinator.get(); }
    integration::MacSystemService* systemServiceObject() const { return m_systemService.get(); }
    audio::MacAudioDeviceManager* deviceManagerObject() const { return m_deviceManager.get(); }
    integration::MacMeetingDetector* meetingDetectorObject() const { return m_meetingDetector.get(); }
    QString selectedTeamFolderIDText() const { return m_selectedTeamFolderID.value_or(QString()); }
    void setSelectedTeamFolderIDText(const QString& folderID);
    QString recorderErrorMessageText() const { return m_recorderErrorMessage.value_or(QString()); }
    void setRecorderErrorMessageText(const QString& message);
    KeyedListModel* liveNotesModel() const { return m_liveNotesModel; }
    KeyedListModel* teamFoldersModel() const { return m_teamFoldersModel; }
    KeyedListModel* teamsModel() const { return m_teamsModel; }
    KeyedListModel* recordingsModel() const { return m_recordingsModel; }
    KeyedListModel* inputDevicesModel() const { return m_inputDevicesModel; }

    void createModels();
    void forwardChanges(QObject* service);
    void installServiceCallbacks();
    void selectedDestinationDidChange();
    library::MacLiveNote stampedNote(const QString& text) const;
    void setActiveMeetingTitle(const QString& title);
    void setLiveNotes(QList<library::MacLiveNote> notes);
    void quitApplicationOnce();
    void postTask(std::function<void()> work);

    Options m_options;
    // Declared in creation order; destroyed in reverse, so the library goes
    // before the account service it holds.
    std::unique_ptr<NotesPanel> m_notesPanel;
    std::unique_ptr<account::MacAccountAuthService> m_authService;
    std::unique_ptr<audio::MacAudioCaptureEngine> m_audioEngine;
    std::unique_ptr<integration::MacCalendarService> m_calendarService;
    std::unique_ptr<library::MacSyncCoordinator> m_syncCoordinator;
    std::unique_ptr<integration::MacSystemService> m_systemService;
    std::unique_ptr<audio::MacAudioDeviceManager> m_deviceManager;
    std::unique_ptr<integration::MacMeetingDetector> m_meetingDetector;

    // Children of the coordinator.
    LiveNotesModel* m_liveNotesModel = nullptr;
    TeamFoldersModel* m_teamFoldersModel = nullptr;
    TeamsModel* m_teamsModel = nullptr;
    RecordingsModel* m_recordingsModel = nullptr;
    InputDevicesModel* m_inputDevicesModel = nullptr;

    library::MacSyncDestination m_selectedDestination;
    std::optional<QString> m_selectedTeamFolderID;
    bool m_captureSystemAudio = true;
    bool m_captureMicrophone = true;
    QString m_activeMeetingTitle;
    QList<library::MacLiveNote> m_liveNotes;
    std::optional<QString> m_recorderErrorMessage;

    bool m_startPending = false; // from a start request until the engine answered
    int m_stopsPending = 0;      // stops awaiting the engine's export
    // Set when the last pending stop has handed its recording on; a start waits on it.
    std::optional<PendingResult<bool>> m_stopsDone;
    bool m_quitRequested = false;
    bool m_applicationQuit = false; // quitApplication has run

    // Ended first thing in the destructor (common/Lifetime.h).
    Lifetime m_lifetime;
};

} // namespace corvandle::app

