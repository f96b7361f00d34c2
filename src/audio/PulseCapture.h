#pragma once

// CaptureBackend on PulseAudio (and pipewire-pulse).
//
// - Microphone: a record stream on the chosen source at its native rate and
//   channel count, re-chunked into 2048-frame buffers of channel 0.
// - System audio: a record stream on the monitor of the default sink, with
//   ~10 ms fragments, asked for at the microphone's rate so the mixer's
//   resampler passes its blocks through.
//
// Each block goes to the mixer with the slot in which it was captured, by the
// server's own timing of the stream (CaptureTimeEstimator; arrival times only
// where the server gives none), and the count of the stream's discontinuities,
// so that audio that arrives late still finds its place and each stream's
// samples stay one after the other. The tap's audio is kept in pace with the
// microphone by a RateCompensator that the mixer steers.
//
// Each stream records exactly the source it asked for: where the server put
// it elsewhere (PipeWire records the default source for a name it cannot
// find) the stream counts as failed.
//
// Each stream has its own connection and loop thread, so the two call into
// the mixer from two threads. All methods run on the main thread; each one
// returns within its server timeouts. Microphone access needs no permission
// on Linux: it is always authorized and never prompts.

#include "audio/CaptureBackend.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace corvandle::audio {

class PulseRecordStream;

class PulseCapture final : public CaptureBackend {
public:
    static constexpr const char* kClientName = "Corvandle";
    static constexpr const char* kSystemAudioStreamName = "Corvandle System Meeting Audio Tap";
    static constexpr const char* kMicrophoneStreamName = "Corvandle Microphone";

    // `server`: empty for the user's default server.
    explicit PulseCapture(std::string server = {},
                          std::chrono::milliseconds serverTimeout = std::chrono::milliseconds(5000));
    ~PulseCapture() override; // stops both streams

    MicrophoneAuthorization microphoneAuthorization() override;
    QCoro::Task<bool> requestMicrophoneAccess() override;

    // A source that is a monitor is no microphone (it would record the system
    // audio twice): a chosen one is passed over for the default source, and a
    // default one leaves the format empty, as when nothing answers.
    MicrophoneFormat openMicrophone(std::optional<AudioDeviceID> deviceID) override;
    Expected<void, PlatformError> startMicrophone(std::shared_ptr<RealtimeMixerState> mixer,
                                                  bool captureMicrophone) override;
    void stopMicrophone() override;

    bool startSystemAudioTap(std::shared_ptr<RealtimeMixerState> mixer, double microphoneSampleRate) override;
    void stopSystemAudioTap() override;

private:
    struct OpenedSource {
        std::string name;
        pa_sample_spec sampleSpec{};
        pa_channel_map channelMap{};
    };

    std::string m_server;
    std::chrono::milliseconds m_timeout;
    std::optional<OpenedSource> m_microphoneSource;
    std::unique_ptr<PulseRecordStream> m_microphone;
    std::unique_ptr<PulseRecordStream> m_systemAudio;
};

} // namespace corvandle::audio
