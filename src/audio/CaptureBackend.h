#pragma once

// The engine's one door to the platform's audio: microphone permission, the
// microphone input and the system-audio tap. PulseCapture is the Linux
// implementation; tests use a fake with an inspection API.

#include "audio/PlatformError.h"
#include "common/Expected.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvandle::audio {

class RealtimeMixerState;

enum class MicrophoneAuthorization {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
};

// The native format of the opened microphone. A rate not above 0 or zero
// channels means the platform could not tell (the engine then reports
// audioFormatUnavailable).
struct MicrophoneFormat {
    double sampleRate = 0.0;
    std::uint32_t channelCount = 0;
};

// Input device ids are optional integers: on PulseAudio a source index, and
// index 0 is a real device. std::nullopt means the system default input.
using AudioDeviceID = std::uint32_t;

// Methods are never called by two threads at once, and each one returns
// within a bounded time (every wait on a sound server has a deadline). The
// engine calls the ones that talk to the sound server during a start
// (openMicrophone, startSystemAudioTap, startMicrophone) on a worker thread, so
// the main thread never waits on the server; all others on the main thread.
//
// A stream that stops delivering for good while it runs (its device went away,
// the sound server ended) reports it through the mixer's
// reportStreamFailure(), from whatever thread notices it.
class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;

    virtual MicrophoneAuthorization microphoneAuthorization() = 0;
    // Asks the user once; resolves with whether access was granted.
    virtual QCoro::Task<bool> requestMicrophoneAccess() = 0;

    // Prepares the microphone input for one recording on the given device, or
    // on the default input when `deviceID` is none or names a device that has
    // gone away, and reports its native format.
    virtual MicrophoneFormat openMicrophone(std::optional<AudioDeviceID> deviceID) = 0;

    // Starts delivering the opened input to processMicrophoneBuffer with the
    // given mixer and microphone switch (both fixed for the recording).
    virtual Expected<void, PlatformError> startMicrophone(std::shared_ptr<RealtimeMixerState> mixer,
                                                          bool captureMicrophone) = 0;
    // Stops and releases the microphone input; safe in any state and twice.
    // No microphone callback runs after it returns.
    virtual void stopMicrophone() = 0;

    // Starts the system-audio tap feeding `mixer`; true when audio is flowing
    // (or about to). On false nothing is left behind.
    virtual bool startSystemAudioTap(std::shared_ptr<RealtimeMixerState> mixer, double microphoneSampleRate) = 0;
    // Tears the tap down; safe in any state and twice. No tap callback runs
    // after it returns.
    virtual void stopSystemAudioTap() = 0;
};

} // namespace corvandle::audio
