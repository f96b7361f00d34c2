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
// - quit() while recording stops the recording and hands it on first.

#include "account/MacAccountAuthService.h"
#include "app/CoordinatorPorts.h"
#include "app/MainThreadScheduler.h"
#include "audio/MacAudioCaptureEngine.h"
#include "audio/MacAudioDeviceManager.h"
#include "common/Lifetime.h"
#include "integration/MacCalendarService.h"
#include "integration/MacSystemService.h"
#include "library/MacLiveNote.h"
#include "library/MacSyncCoordinator.h"
#include "library/MacSyncDestination.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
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
    std::function<std::unique_ptr<CallDetection>()> detector;
};

// The title of a new recording: the custom title trimmed, when not empty; else
// the meeting happening now; else the detected call's application; else the
// default title with the date as "MM-dd HH:mm" in `locale` and `now`'s zone.
QString chooseRecordingTitle(const QString& customTitle, const std::optional<library::MacUpcomingMeeting>& nextMeeting,
                             const std::optional<QString>& detectedCallAppName, const QDateTime& now,
                             const QLocale& locale = QLocale());

class CorvandleMacCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvandle::library::MacSyncDestination selectedDestination READ selectedDestination WRITE
                   setSelectedDestination NOTIFY selectedDestinationChanged)
    Q_PROPERTY(bool captureSystemAudio READ captureSystemAudio WRITE setCaptureSystemAudio NOTIFY
                   captureSystemAudioChanged)
    Q_PROPERTY(bool captureMicrophone READ captureMicrophone WRITE setCaptureMicrophone NOTIFY
                   captureMicrophoneChanged)
    Q_PROPERTY(QString activeMeetingTitle READ activeMeetingTitle NOTIFY activeMeetingTitleChanged)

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
    CallDetection& meetingDetector() const { return *m_meetingDetector; }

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
    void togglePause();
    void addBookmark();
    void addLiveNote(const QString& text);
    void signOut();
    // Stops a running recording and hands it on, then ends the application.
    void quit();

    QList<account::MacTeamFolder> teamFolders() const;
    std::optional<QString> selectedFolderName() const;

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
    void forwardChanges(QObject* service);
    void installServiceCallbacks();
    void selectedDestinationDidChange();
    library::MacLiveNote stampedNote(const QString& text) const;
    void setActiveMeetingTitle(const QString& title);
    void setLiveNotes(QList<library::MacLiveNote> notes);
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
    std::unique_ptr<CallDetection> m_meetingDetector;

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

    // Ended first thing in the destructor (common/Lifetime.h).
    Lifetime m_lifetime;
};

} // namespace corvandle::app

