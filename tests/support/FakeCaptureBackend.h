#pragma once

// A CaptureBackend without a sound server. Tests script its answers through
// the public fields, read what the engine asked of it through the inspection
// API, and play the audio threads' part with deliver*() and fail*(), which run
// the real mixer paths on the calling thread. The engine calls the start's
// methods on a worker thread: the fields they set are read once the start is
// over.

#include "audio/CaptureBackend.h"
#include "audio/RealtimeMixerState.h"

#include <QObject>
#include <QThread>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace corvandle::test {

class FakeCaptureBackend : public QObject, public audio::CaptureBackend {
    Q_OBJECT

public:
    // --- script --------------------------------------------------------------
    audio::MicrophoneAuthorization authorization = audio::MicrophoneAuthorization::authorized;
    // The answer to an access request; none keeps the request pending until
    // answerAccessRequest().
    std::optional<bool> accessAnswer = true;
    audio::MicrophoneFormat format{48000.0, 1};
    std::optional<audio::PlatformError> microphoneStartError;
    bool systemAudioTapAvailable = true;
    // Runs inside openMicrophone(), on the thread the engine calls it on: a
    // sound server that takes its time.
    std::function<void()> whileOpeningMicrophone;

    // --- inspection ----------------------------------------------------------
    int accessRequests = 0;
    int microphoneOpens = 0;
    int systemAudioTapStarts = 0;
    std::optional<audio::AudioDeviceID> openedDevice;
    double tapMicrophoneRate = 0.0;
    bool microphoneOpen = false;
    bool microphoneRunning = false;
    bool systemAudioTapRunning = false;
    bool capturingMicrophone = false; // the switch given to startMicrophone
    QThread* openedOnThread = nullptr;
    QThread* startedOnThread = nullptr; // of the microphone
    const std::shared_ptr<audio::RealtimeMixerState>& mixer() const { return m_mixer; }

    void answerAccessRequest(bool granted) { emit accessAnswered(granted); }

    // One microphone buffer, as the microphone thread delivers it; captured
    // right after the one before unless a slot is given (both streams count
    // their slots from 0 at their start).
    void deliverMicrophone(std::vector<float> samples, std::optional<std::int64_t> slot = std::nullopt)
    {
        const std::int64_t at = slot.value_or(m_microphoneSlot);
        m_microphoneSlot = at + static_cast<std::int64_t>(samples.size());
        if (microphoneRunning && m_mixer)
            m_mixer->processMicrophoneBuffer(samples, capturingMicrophone, at);
    }
    // One mono block at the microphone's rate with its level, as the tap
    // delivers it; slots as for the microphone.
    void deliverSystemAudio(std::span<const float> block, float rms, std::optional<std::int64_t> slot = std::nullopt)
    {
        const std::int64_t at = slot.value_or(m_systemAudioSlot);
        m_systemAudioSlot = at + static_cast<std::int64_t>(block.size());
        if (systemAudioTapRunning && m_tapMixer)
            m_tapMixer->enqueueSystemSamples(block, rms, at);
    }
    // The stream stops for good (device gone, sound server ended), as the
    // stream's own thread reports it.
    void failMicrophone()
    {
        if (m_mixer)
            m_mixer->reportStreamFailure(audio::CaptureStream::microphone);
    }
    void failSystemAudio()
    {
        if (m_tapMixer)
            m_tapMixer->reportStreamFailure(audio::CaptureStream::systemAudio);
    }

    // --- CaptureBackend ------------------------------------------------------
    audio::MicrophoneAuthorization microphoneAuthorization() override { return authorization; }

    QCoro::Task<bool> requestMicrophoneAccess() override;

    audio::MicrophoneFormat openMicrophone(std::optional<audio::AudioDeviceID> deviceID) override
    {
        ++microphoneOpens;
        openedOnThread = QThread::currentThread();
        if (whileOpeningMicrophone)
            whileOpeningMicrophone();
        openedDevice = deviceID;
        microphoneOpen = true;
        return format;
    }

    Expected<void, audio::PlatformError> startMicrophone(std::shared_ptr<audio::RealtimeMixerState> mixer,
                                                         bool captureMicrophone) override
    {
        startedOnThread = QThread::currentThread();
        if (microphoneStartError)
            return unexpected(*microphoneStartError);
        m_mixer = std::move(mixer);
        capturingMicrophone = captureMicrophone;
        microphoneRunning = true;
        m_microphoneSlot = 0;
        return {};
    }

    void stopMicrophone() override
    {
        microphoneOpen = false;
        microphoneRunning = false;
        m_mixer.reset();
    }

    bool startSystemAudioTap(std::shared_ptr<audio::RealtimeMixerState> mixer, double microphoneSampleRate) override
    {
        ++systemAudioTapStarts;
        tapMicrophoneRate = microphoneSampleRate;
        if (!systemAudioTapAvailable)
            return false;
        m_tapMixer = std::move(mixer);
        systemAudioTapRunning = true;
        m_systemAudioSlot = 0;
        return true;
    }

    void stopSystemAudioTap() override
    {
        systemAudioTapRunning = false;
        m_tapMixer.reset();
    }

signals:
    void accessAnswered(bool granted);

private:
    std::shared_ptr<audio::RealtimeMixerState> m_mixer;
    std::shared_ptr<audio::RealtimeMixerState> m_tapMixer;
    std::int64_t m_microphoneSlot = 0;
    std::int64_t m_systemAudioSlot = 0;
};

} // namespace corvandle::test
