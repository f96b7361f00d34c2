#include "audio/MacAudioCaptureEngine.h"

#include "audio/CafFileWriter.h"
#include "audio/CaptureExport.h"
#include "audio/CaptureFolders.h"
#include "audio/M4aExporter.h"
#include "audio/RealtimeMixerState.h"
#include "audio/RecordingWriter.h"
#include "common/ApplicationFolders.h"
#include "common/Publish.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <system_error>
#include <utility>

namespace corvandle::audio {

namespace fs = std::filesystem;

namespace {

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

PlatformError platformError(const std::error_code& error)
{
    return PlatformError{QString::fromStdString(error.message())};
}

void removeQuietly(const fs::path& file)
{
    std::error_code ignored;
    fs::remove(file, ignored);
}

} // namespace

const Clock& Clock::steady()
{
    static const SteadyClock clock;
    return clock;
}

const QString MacAudioCaptureEngine::kSystemAudioWarning = QStringLiteral(
    "System audio tap unavailable — recording microphone only. Check the sound output in your desktop's sound "
    "settings.");

QString MacAudioCaptureEngine::errorDescription(CaptureError error)
{
    switch (error) {
    case CaptureError::microphonePermissionDenied:
        return QStringLiteral("Microphone access is required to record your voice. Check that the sound server is "
                              "running and a microphone is on in your desktop's sound settings.");
    case CaptureError::audioFormatUnavailable:
        return QStringLiteral("Unable to initialize the audio capture format.");
    case CaptureError::writerCreationFailed:
        return QStringLiteral("Unable to create local recording file.");
    case CaptureError::exportFailed:
        return QStringLiteral("Failed to finalize audio recording.");
    }
    return {};
}

QString MacAudioCaptureEngine::errorDescription(const StartError& error)
{
    if (const auto* own = std::get_if<CaptureError>(&error))
        return errorDescription(*own);
    return std::get<PlatformError>(error).message;
}

MacAudioCaptureEngine::Folders MacAudioCaptureEngine::Folders::standard()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const fs::path exportBase =
        cache.isEmpty() ? applicationDataFolder() : fs::path(QDir::cleanPath(cache).toStdString()) / "CorvandleMac";
    return Folders{captureFolderPath(), exportBase / "CorvandleMacCapture"};
}

MacAudioCaptureEngine::MacAudioCaptureEngine(CaptureBackend& backend, QObject* parent)
    : MacAudioCaptureEngine(backend, Clock::steady(), Folders::standard(), parent)
{
}

MacAudioCaptureEngine::MacAudioCaptureEngine(CaptureBackend& backend, const Clock& clock, Folders folders,
                                             QObject* parent)
    : QObject(parent), m_backend(backend), m_clock(clock), m_folders(std::move(folders))
{
}

MacAudioCaptureEngine::~MacAudioCaptureEngine()
{
    m_lifetime.end();
    // A start's call to the sound server may still run on its worker; the
    // backend takes one call at a time.
    m_backendCall.waitForFinished();
    // Audio threads must be gone before the mixer and its file are released.
    m_backend.stopMicrophone();
    m_backend.stopSystemAudioTap();
    if (m_mixerState)
        m_mixerState->closeOutput();
    if (m_writer)
        m_writer->finish(); // the raw file is complete and closed when the program ends
}

QCoro::Task<bool> MacAudioCaptureEngine::ensureMicrophoneAccess()
{
    switch (m_backend.microphoneAuthorization()) {
    case MicrophoneAuthorization::authorized:
        co_return true;
    case MicrophoneAuthorization::notDetermined:
        co_return co_await m_backend.requestMicrophoneAccess();
    case MicrophoneAuthorization::restricted:
    case MicrophoneAuthorization::denied:
        break;
    }
    co_return false;
}

QCoro::Task<Expected<void, MacAudioCaptureEngine::StartError>>
MacAudioCaptureEngine::startCapture(bool captureSystemAudio, bool captureMicrophone,
                                    std::optional<AudioDeviceID> inputDeviceID)
{
    using Result = Expected<void, StartError>;
    setCaptureSystemAudio(captureSystemAudio);
    setCaptureMicrophone(captureMicrophone);
    const fs::path captureFolder = m_folders.capture;
    const fs::path rawName = newCaptureFileName(".caf");

    // A second start while the first is still on its way is treated like a
    // start during a recording.
    if (m_isRecording || m_startInProgress)
        co_return Result{};
    m_startInProgress = true;
    const Lifetime::Watch alive = m_lifetime.watch();
    const auto closed = [] { return unexpected(StartError{PlatformError{QStringLiteral("The recorder was closed.")}}); };
    // Every way out of the start, except through a destroyed engine.
    struct StartEnds {
        const Lifetime::Watch& alive;
        bool& inProgress;
        ~StartEnds()
        {
            if (!alive.ended())
                inProgress = false;
        }
    } startEnds{alive, m_startInProgress};

    const bool granted = co_await ensureMicrophoneAccess();
    if (alive.ended()) // the engine went away while the user was being asked
        co_return closed();
    if (!granted)
        co_return unexpected(StartError{CaptureError::microphonePermissionDenied});

    if (auto made = createPrivateFolders(captureFolder); !made)
        co_return unexpected(StartError{platformError(made.error())});

    m_rawCAFURL = captureFolder / rawName;
    // The delivered M4A is written as the recording runs, named like its raw
    // file so that the recovery can tell whose it is. A folder that cannot be
    // made fails only the live M4A: the stop then exports the raw file.
    m_liveM4aURL = m_folders.exports / fs::path(rawName).replace_extension(".m4a");
    (void)createPrivateFolders(m_folders.exports);
    setLastWarning(std::nullopt);
    m_shownProblem.reset();

    // Each call to the sound server runs on a worker thread (a slow or hung
    // server must not freeze the windows); the engine waits for it here and
    // publishes its outcome in the start's order. Named futures, not
    // temporaries inside the co_await: g++ 12 destroys those twice.
    CaptureBackend& backend = m_backend;
    QFuture<MicrophoneFormat> opening =
        QtConcurrent::run([&backend, inputDeviceID] { return backend.openMicrophone(inputDeviceID); });
    m_backendCall = opening;
    const MicrophoneFormat format = co_await opening;
    if (alive.ended())
        co_return closed();
    if (!(format.sampleRate > 0.0) || format.channelCount == 0) {
        abandonStart();
        co_return unexpected(StartError{CaptureError::audioFormatUnavailable});
    }

    auto rawFile = CafFileWriter::open(*m_rawCAFURL, format.sampleRate);
    if (rawFile) {
        m_rawLock = rawFile->shareLock();
        const auto ringSamples = static_cast<std::size_t>(RecordingWriter::kBufferedSeconds * format.sampleRate);
        m_writer = RecordingWriter::start(std::move(rawFile), ringSamples,
                                          RecordingWriter::LiveM4a{*m_liveM4aURL, format.sampleRate});
    }
    if (!m_writer) {
        abandonStart();
        co_return unexpected(StartError{CaptureError::writerCreationFailed});
    }
    m_mixerState = std::make_shared<RealtimeMixerState>(m_writer->takeInput(), format.sampleRate);
    const std::shared_ptr<RealtimeMixerState> mixer = m_mixerState;

    if (captureSystemAudio) {
        QFuture<bool> tapping = QtConcurrent::run(
            [&backend, mixer, rate = format.sampleRate] { return backend.startSystemAudioTap(mixer, rate); });
        m_backendCall = tapping;
        const bool tapStarted = co_await tapping;
        if (alive.ended())
            co_return closed();
        setSystemAudioTapActive(tapStarted);
        if (!tapStarted)
            setLastWarning(kSystemAudioWarning);
    } else {
        setSystemAudioTapActive(false);
    }

    QFuture<std::optional<PlatformError>> starting =
        QtConcurrent::run([&backend, mixer, captureMicrophone]() -> std::optional<PlatformError> {
            auto started = backend.startMicrophone(mixer, captureMicrophone);
            return started ? std::nullopt : std::optional<PlatformError>(started.error());
        });
    m_backendCall = starting;
    const std::optional<PlatformError> microphoneError = co_await starting;
    if (alive.ended())
        co_return closed();
    if (microphoneError) {
        // The raw file (a header only) stays for the recovery to clear away.
        abandonStart();
        co_return unexpected(StartError{*microphoneError});
    }

    m_recordingCapturesMicrophone = captureMicrophone;
    m_recordingTappedSystemAudio = m_systemAudioTapActive;
    m_sampleRate = format.sampleRate;
    setIsRecording(true);
    setIsPaused(false);
    m_accumulatedDuration = 0.0;
    setElapsedSeconds(0.0);
    m_startDate = m_clock.now();
    startLevelTimer();
    co_return Result{};
}

void MacAudioCaptureEngine::abandonStart()
{
    m_backend.stopMicrophone();
    m_backend.stopSystemAudioTap();
    setSystemAudioTapActive(false);
    if (m_mixerState) {
        m_mixerState->closeOutput();
        m_mixerState.reset();
    }
    if (m_writer) {
        // Nothing was recorded: there is nothing to wait for. The raw file
        // stays for the recovery; the live M4A has no index and is removed.
        m_writer->finish();
        m_writer.reset();
        if (m_liveM4aURL)
            removeQuietly(*m_liveM4aURL);
    }
    m_rawLock = RawFileLock();
    m_rawCAFURL.reset();
    m_liveM4aURL.reset();
}

void MacAudioCaptureEngine::startLevelTimer()
{
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kTickIntervalMs);
    connect(m_timer.get(), &QTimer::timeout, this, [this] {
        // Queued as a task of its own; bound to the engine, so a tick still
        // queued when the engine goes away is dropped rather than run.
        QMetaObject::invokeMethod(this, &MacAudioCaptureEngine::levelTimerFired, Qt::QueuedConnection);
    });
    m_timer->start();
}

double MacAudioCaptureEngine::runningSegmentSeconds() const
{
    if (!m_startDate)
        return 0.0;
    return std::chrono::duration<double>(m_clock.now() - *m_startDate).count();
}

void MacAudioCaptureEngine::levelTimerFired()
{
    if (!m_isRecording)
        return;
    if (!m_isPaused && m_startDate)
        setElapsedSeconds(m_accumulatedDuration + runningSegmentSeconds());
    noticeRecordingProblems();
    if (m_mixerState) {
        // A stream that has ended keeps its last level in the mixer: it must
        // not look as if it were still sounding.
        const StreamFailures ended = m_mixerState->streamFailures();
        const MixerLevels levels = m_mixerState->latestLevels();
        setMicLevel(m_isPaused || ended.microphone ? 0.0f : levels.microphone);
        setSystemAudioLevel(m_isPaused || ended.systemAudio ? 0.0f : levels.systemAudio);
        if (ended.systemAudio)
            setSystemAudioTapActive(false);
    }
}

void MacAudioCaptureEngine::noticeRecordingProblems()
{
    if (!m_mixerState || !m_writer)
        return;
    std::optional<RecordingProblem> worst;
    const auto consider = [&worst](bool present, RecordingProblem problem) {
        if (present && (!worst || problem > *worst))
            worst = problem;
    };
    const StreamFailures failed = m_mixerState->streamFailures();
    consider(failed.systemAudio && m_recordingTappedSystemAudio, RecordingProblem::systemAudioStopped);
    consider(m_writer->lostBlocks() > 0, RecordingProblem::audioLost);
    // While the live M4A takes every sample the recording is whole; only a
    // crash would lose what came after the raw file stopped.
    const bool rawStopped = m_writer->rawWriteFailed();
    consider(rawStopped && !m_writer->liveM4aFailed(), RecordingProblem::crashSafeCopyStopped);
    consider(failed.microphone, RecordingProblem::microphoneStopped);
    consider(rawStopped && m_writer->liveM4aFailed(), RecordingProblem::diskWriteFailed);
    if (!worst || (m_shownProblem && *worst <= *m_shownProblem))
        return;
    m_shownProblem = worst;
    setLastWarning(recordingProblemText(*worst));
}

QString MacAudioCaptureEngine::recordingProblemText(RecordingProblem problem)
{
    switch (problem) {
    case RecordingProblem::systemAudioStopped:
        return qtTrId("recording.warning.systemAudioStopped");
    case RecordingProblem::audioLost:
        return qtTrId("recording.warning.audioLost");
    case RecordingProblem::crashSafeCopyStopped:
        return qtTrId("recording.warning.crashSafeCopyStopped");
    case RecordingProblem::microphoneStopped:
        return qtTrId("recording.warning.microphoneStopped");
    case RecordingProblem::diskWriteFailed:
        return qtTrId("recording.warning.diskWriteFailed");
    }
    return {};
}

void MacAudioCaptureEngine::togglePause()
{
    if (!m_isRecording)
        return;
    if (!m_isPaused) {
        m_accumulatedDuration += runningSegmentSeconds();
        m_startDate.reset();
        setIsPaused(true);
        setMicLevel(0.0f);
        setSystemAudioLevel(0.0f);
        if (m_mixerState)
            m_mixerState->setPaused(true);
    } else {
        setIsPaused(false);
        m_startDate = m_clock.now();
        if (m_mixerState)
            m_mixerState->setPaused(false);
    }
}

QCoro::Task<std::optional<MacCaptureResult>> MacAudioCaptureEngine::stopCapture()
{
    // The recording's own microphone switch: a start refused while this
    // recording ran may have changed the published one since. A tap whose
    // stream ended on the way still gave the recording its system audio until then.
    const bool capturedSystemAudio = m_isRecording ? m_recordingTappedSystemAudio : m_systemAudioTapActive;
    const bool capturedMicrophone = m_isRecording ? m_recordingCapturesMicrophone : m_captureMicrophone;

    auto finished = co_await finishAndExport();
    if (!finished)
        co_return std::nullopt;
    const QString rawFile = QString::fromStdString(finished->rawFile.string());
    co_return MacCaptureResult{QString::fromStdString(finished->file.string()),
                               finished->duration,
                               capturedSystemAudio,
                               capturedMicrophone,
                               finished->file == finished->rawFile ? QString() : rawFile,
                               QUuid::fromString(QString::fromStdString(finished->rawFile.stem().string()))};
}

QCoro::Task<Expected<MacAudioCaptureEngine::Finished, MacAudioCaptureEngine::CaptureError>>
MacAudioCaptureEngine::finishAndExport()
{
    using Result = Expected<Finished, CaptureError>;
    if (!m_isRecording)
        co_return Result(unexpected(CaptureError::exportFailed));

    if (!m_isPaused)
        m_accumulatedDuration += runningSegmentSeconds();
    const double duration = m_accumulatedDuration;

    m_timer.reset();
    m_backend.stopMicrophone();
    m_backend.stopSystemAudioTap();
    // Nothing was captured after the microphone's stream ended: the running
    // time says more than the file holds.
    const bool microphoneEnded = m_mixerState && m_mixerState->streamFailures().microphone;
    const double sampleRate = m_sampleRate;
    if (m_mixerState) {
        m_mixerState->closeOutput();
        m_mixerState.reset();
    }
    // Taken out before anything is awaited: a start made meanwhile sets its
    // own writer and raw file, which this stop must neither finish nor forget.
    std::shared_ptr<RecordingWriter> writer = std::exchange(m_writer, nullptr);
    const std::optional<fs::path> rawFile = std::exchange(m_rawCAFURL, std::nullopt);
    const std::optional<fs::path> liveM4a = std::exchange(m_liveM4aURL, std::nullopt);
    // Kept until this stop is done with the raw file: a recovery running
    // meanwhile must take it for a recording still in progress.
    const RawFileLock rawLock = std::exchange(m_rawLock, RawFileLock());

    setIsRecording(false);
    setIsPaused(false);
    setMicLevel(0.0f);
    setSystemAudioLevel(0.0f);
    setSystemAudioTapActive(false);
    setElapsedSeconds(0.0);
    m_startDate.reset();

    RecordingWriter::Outcome written;
    if (writer) {
        // What the ring still holds reaches both files; the raw file closes and
        // the live M4A gets its last frame and its index. Named, not a
        // temporary inside the co_await: g++ 12 destroys temporaries of a
        // co_await expression twice.
        QFuture<RecordingWriter::Outcome> finishing = QtConcurrent::run([writer] { return writer->finish(); });
        written = co_await finishing;
    }
    if (!rawFile || !liveM4a)
        co_return Result(unexpected(CaptureError::exportFailed));
    const fs::path raw = *rawFile;
    const fs::path target = *liveM4a;
    std::error_code ec;
    if (!fs::exists(raw, ec)) {
        if (written.liveM4aComplete)
            removeQuietly(target); // nobody would ever take it
        co_return Result(unexpected(CaptureError::exportFailed));
    }
    const bool audioLost = microphoneEnded || (writer && writer->lostBlocks() > 0);
    // The raw file stays beside the M4A: until the library has named the recording on
    // its disk, it is what leads the next launch back to it.
    if (written.liveM4aComplete) {
        const double kept = audioLost ? static_cast<double>(written.liveM4aSamples) / sampleRate : duration;
        co_return Result(Finished{target, std::max(kept, kMinimumResultSeconds), raw});
    }

    // The live M4A failed somewhere: export the raw file as a whole instead. A
    // folder that cannot be made fails that export too, which then hands on
    // the raw file. A raw file that refused a write holds what came before:
    // its length is read from the file itself (the refused write may have
    // left part of its samples).
    const bool rawShort = audioLost || (writer && writer->rawWriteFailed());
    (void)createPrivateFolders(target.parent_path());
    QFuture<std::pair<fs::path, std::optional<double>>> exported = QtConcurrent::run([raw, target, rawShort] {
        std::optional<double> kept;
        if (rawShort)
            kept = M4aExporter::audioDurationSeconds(raw);
        return std::pair(CaptureExport::exportForStop(raw, target), kept);
    });
    const auto [handedOn, kept] = co_await exported;
    co_return Result(Finished{handedOn, std::max(kept.value_or(duration), kMinimumResultSeconds), raw});
}

QCoro::Task<QList<MacCaptureResult>>
MacAudioCaptureEngine::recoverInterruptedCaptures(CaptureHandedOn handedOn)
{
    auto recovery = recoverInterruptedCaptures(Folders::standard(), std::move(handedOn));
    co_return co_await recovery;
}

QCoro::Task<QList<MacCaptureResult>>
MacAudioCaptureEngine::recoverInterruptedCaptures(Folders folders, CaptureHandedOn handedOn)
{
    QFuture<QList<MacCaptureResult>> recovered = QtConcurrent::run([folders, handedOn = std::move(handedOn)] {
        return CaptureExport::recoverFolder(folders.capture, folders.exports, handedOn);
    });
    co_return co_await recovered;
}

void MacAudioCaptureEngine::setIsRecording(bool value)
{
    publish(this, m_isRecording, value, &MacAudioCaptureEngine::isRecordingChanged);
}
void MacAudioCaptureEngine::setIsPaused(bool value)
{
    publish(this, m_isPaused, value, &MacAudioCaptureEngine::isPausedChanged);
}
void MacAudioCaptureEngine::setElapsedSeconds(double value)
{
    publish(this, m_elapsedSeconds, value, &MacAudioCaptureEngine::elapsedSecondsChanged);
}
void MacAudioCaptureEngine::setMicLevel(float value)
{
    publish(this, m_micLevel, value, &MacAudioCaptureEngine::micLevelChanged);
}
void MacAudioCaptureEngine::setSystemAudioLevel(float value)
{
    publish(this, m_systemAudioLevel, value, &MacAudioCaptureEngine::systemAudioLevelChanged);
}
void MacAudioCaptureEngine::setSystemAudioTapActive(bool value)
{
    publish(this, m_systemAudioTapActive, value, &MacAudioCaptureEngine::systemAudioTapActiveChanged);
}
void MacAudioCaptureEngine::setCaptureSystemAudio(bool value)
{
    publish(this, m_captureSystemAudio, value, &MacAudioCaptureEngine::captureSystemAudioChanged);
}
void MacAudioCaptureEngine::setCaptureMicrophone(bool value)
{
    publish(this, m_captureMicrophone, value, &MacAudioCaptureEngine::captureMicrophoneChanged);
}
void MacAudioCaptureEngine::setLastWarning(std::optional<QString> value)
{
    publish(this, m_lastWarning, std::move(value), &MacAudioCaptureEngine::lastWarningChanged);
}

} // namespace corvandle::audio
