#pragma once

// Records one meeting at a time: the microphone and (when asked) the system
// audio, mixed live into one raw capture file, exported to M4A on stop.
//
// Threading: a main-thread QObject; every method and property belongs to the
// main thread. A start's calls to the sound server run on a worker thread
// while the start waits for them. Audio threads touch only the recording's
// RealtimeMixerState; its writer thread only the recording's files. The main
// thread takes the mixer's lock only in togglePause() and in the stop
// (closing the mixer's output); the tick reads the levels lock-free.
//
// Errors: startCapture() reports expected failures as a value (Expected), never
// by throwing; stopCapture() reports none (a stop that cannot finish gives no
// result). recoverInterruptedCaptures() never fails.
//
// Recording states: idle -> running (successful start) <-> paused (togglePause)
// -> idle (stop). The engine is idle again while a stop awaits its export, so
// a new start may run then; each recording keeps its own raw file.

#include "audio/CafFileWriter.h"
#include "audio/CaptureBackend.h"
#include "audio/Clock.h"
#include "audio/MacCaptureResult.h"
#include "common/Lifetime.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

namespace corvandle::audio {

class RealtimeMixerState;
class RecordingWriter;

class MacAudioCaptureEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(double elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(float micLevel READ micLevel NOTIFY micLevelChanged)
    Q_PROPERTY(float systemAudioLevel READ systemAudioLevel NOTIFY systemAudioLevelChanged)
    Q_PROPERTY(bool systemAudioTapActive READ systemAudioTapActive NOTIFY systemAudioTapActiveChanged)
    Q_PROPERTY(bool captureSystemAudio READ captureSystemAudio NOTIFY captureSystemAudioChanged)
    Q_PROPERTY(bool captureMicrophone READ captureMicrophone NOTIFY captureMicrophoneChanged)
    // Empty when there is no warning.
    Q_PROPERTY(QString lastWarning READ lastWarningText NOTIFY lastWarningChanged)

public:
    enum class CaptureError {
        microphonePermissionDenied,
        audioFormatUnavailable,
        writerCreationFailed,
        exportFailed,
    };
    Q_ENUM(CaptureError)

    // A start fails with one of the engine's own errors or with the platform's
    // error passed on unchanged (e.g. the sound server's own message).
    using StartError = std::variant<CaptureError, PlatformError>;

    // The user-facing text of an error.
    static QString errorDescription(CaptureError error);
    static QString errorDescription(const StartError& error);

    static const QString kSystemAudioWarning;

    // What can go wrong while a recording runs, from the least to the most
    // serious. Each is shown in `lastWarning` when it is first noticed, unless
    // a more serious one is shown already; the recording goes on and keeps
    // what it captured.
    enum class RecordingProblem {
        systemAudioStopped,   // the system-audio stream ended
        audioLost,            // the disk fell behind and buffers were lost
        crashSafeCopyStopped, // the raw file refused a write; the live M4A takes everything still
        microphoneStopped,    // the microphone stream ended: nothing more is captured
        diskWriteFailed,      // neither file takes the recording any more (a full disk)
    };
    // The warning text, in the interface language installed (common/Texts.h).
    static QString recordingProblemText(RecordingProblem problem);
    static constexpr int kTickIntervalMs = 80;
    static constexpr double kMinimumResultSeconds = 1.0;

    struct Folders {
        std::filesystem::path capture; // raw files of running and interrupted recordings
        std::filesystem::path exports; // the M4A of each recording, until the library moves it in
        // The per-user folders: capture = the shared data folder's "ActiveCapture";
        // exports = "CorvandleMac/CorvandleMacCapture" in the user's cache folder
        // (private to the user, unlike a fixed name in the shared /tmp).
        static Folders standard();
    };

    // `backend` and `clock` must outlive the engine.
    explicit MacAudioCaptureEngine(CaptureBackend& backend, QObject* parent = nullptr);
    MacAudioCaptureEngine(CaptureBackend& backend, const Clock& clock, Folders folders, QObject* parent = nullptr);
    ~MacAudioCaptureEngine() override;

    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    double elapsedSeconds() const { return m_elapsedSeconds; }
    float micLevel() const { return m_micLevel; }
    float systemAudioLevel() const { return m_systemAudioLevel; }
    bool systemAudioTapActive() const { return m_systemAudioTapActive; }
    bool captureSystemAudio() const { return m_captureSystemAudio; }
    bool captureMicrophone() const { return m_captureMicrophone; }
    const std::optional<QString>& lastWarning() const { return m_lastWarning; }
    QString lastWarningText() const { return m_lastWarning.value_or(QString()); }

    // Starts a recording with the two switches on the given input device (none:
    // the default input). Stores the switches first, even when a recording is
    // already running or starting, in which case it returns at once without
    // error and changes nothing else. Suspends while the user is asked for
    // microphone access and while the sound server answers (on a worker
    // thread). A failed start leaves the engine idle with no audio running and
    // no file open.
    QCoro::Task<Expected<void, StartError>> startCapture(bool captureSystemAudio, bool captureMicrophone,
                                                         std::optional<AudioDeviceID> inputDeviceID);

    // Pauses a running recording or resumes a paused one; nothing when idle.
    Q_INVOKABLE void togglePause();

    // Tears the recording down and finishes its files (suspending meanwhile,
    // on a worker thread): the M4A that was written as the recording ran gets
    // its last frame and its index; when it failed at any point the raw file is
    // exported instead. None when nothing was recording or the raw file is
    // gone; otherwise the M4A, or the raw file when no M4A could be made. Its
    // duration is the running time, unless audio was lost (the microphone's
    // stream ended, buffers were lost, or the file handed on stopped taking
    // the recording): then it is the length of the audio the file holds. The
    // raw file stays, named in the result, until the library has the recording
    // on its disk; the result carries the raw file's id.
    QCoro::Task<std::optional<MacCaptureResult>> stopCapture();

    // Exports or deletes the raw files that interrupted recordings left in the
    // capture folder (see CaptureExport::recoverFolder); the work runs on a
    // worker thread. Files of a recording still running are left alone, those
    // of a recording the library holds already (`handedOn`) are removed.
    static QCoro::Task<QList<MacCaptureResult>> recoverInterruptedCaptures(CaptureHandedOn handedOn = {});
    static QCoro::Task<QList<MacCaptureResult>> recoverInterruptedCaptures(Folders folders,
                                                                           CaptureHandedOn handedOn = {});

    // The tick's work, queued on the main thread by the timer every
    // kTickIntervalMs while recording: refreshes the clock and both levels,
    // and notices what went wrong since (see RecordingProblem). A stream that
    // has ended reads a level of 0, and an ended system-audio stream leaves
    // the tap inactive.
    void levelTimerFired();

signals:
    void isRecordingChanged();
    void isPausedChanged();
    void elapsedSecondsChanged();
    void micLevelChanged();
    void systemAudioLevelChanged();
    void systemAudioTapActiveChanged();
    void captureSystemAudioChanged();
    void captureMicrophoneChanged();
    void lastWarningChanged();

private:
    struct Finished {
        std::filesystem::path file;
        double duration = 0.0;
        std::filesystem::path rawFile; // the raw capture, still there beside `file`
    };

    QCoro::Task<bool> ensureMicrophoneAccess();
    QCoro::Task<Expected<Finished, CaptureError>> finishAndExport();
    void startLevelTimer();
    void noticeRecordingProblems();
    double runningSegmentSeconds() const;
    void abandonStart();

    void setIsRecording(bool value);
    void setIsPaused(bool value);
    void setElapsedSeconds(double value);
    void setMicLevel(float value);
    void setSystemAudioLevel(float value);
    void setSystemAudioTapActive(bool value);
    void setCaptureSystemAudio(bool value);
    void setCaptureMicrophone(bool value);
    void setLastWarning(std::optional<QString> value);

    CaptureBackend& m_backend;
    const Clock& m_clock;
    const Folders m_folders;

    // Published state.
    bool m_isRecording = false;
    bool m_isPaused = false;
    double m_elapsedSeconds = 0.0;
    float m_micLevel = 0.0f;
    float m_systemAudioLevel = 0.0f;
    bool m_systemAudioTapActive = false;
    bool m_captureSystemAudio = true;
    bool m_captureMicrophone = true;
    std::optional<QString> m_lastWarning;

    // The running recording.
    bool m_startInProgress = false;       // between a start's first check and its end
    bool m_recordingCapturesMicrophone = true; // the microphone switch the running recording was started with
    bool m_recordingTappedSystemAudio = false;  // the tap ran for the running recording (it may have ended since)
    double m_sampleRate = 0.0;                  // the running recording's
    std::unique_ptr<QTimer> m_timer;
    std::optional<Clock::TimePoint> m_startDate; // start of the running segment; none while paused or idle
    double m_accumulatedDuration = 0.0;   // seconds of the finished segments
    std::optional<std::filesystem::path> m_rawCAFURL;
    std::optional<std::filesystem::path> m_liveM4aURL; // the M4A written as the recording runs
    std::shared_ptr<RealtimeMixerState> m_mixerState;
    std::shared_ptr<RecordingWriter> m_writer; // the running recording's disk side
    RawFileLock m_rawLock;                     // the raw file's lock, until the stop is done with it
    std::optional<RecordingProblem> m_shownProblem; // the problem in lastWarning, if any
    QFuture<void> m_backendCall;               // a start's call to the sound server on its worker

    // Ended first thing in the destructor: a start still waiting then ends
    // without touching the engine (common/Lifetime.h).
    Lifetime m_lifetime;
};

} // namespace corvandle::audio
