#pragma once

// The system-audio stream's side of the mixer: takes the tap's fragments as
// the server hands them over (interleaved float frames of the tap's channel
// count), places each by its capture time (CaptureTimeEstimator, on the
// server's timing) and hands it to the mixer with the stream's
// discontinuities, through the RateCompensator that keeps it in pace with the
// microphone. Nothing goes to the mixer before the stream is placed.
//
// Threading: used only by the system-audio stream's thread; its scratch
// blocks are reserved at construction for fragments of up to
// `fragmentFrames` frames.

#include "audio/CaptureTimeEstimator.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace corvandle::audio {

class RealtimeMixerState;
struct SystemAudioContext;

class SystemAudioStream {
public:
    // `streamRate`: the tap's; `recordingRate`: the microphone's, which the
    // slots count. With `serverTiming`, the stream waits for captured() to
    // place it.
    SystemAudioStream(std::shared_ptr<RealtimeMixerState> mixer, std::uint32_t channelCount,
                      double streamRate, double recordingRate, std::size_t fragmentFrames,
                      bool serverTiming = true);
    ~SystemAudioStream();
    SystemAudioStream(const SystemAudioStream&) = delete;
    SystemAudioStream& operator=(const SystemAudioStream&) = delete;

    // `frames` interleaved frames that arrived at `arrival`.
    void consume(const float* interleaved, std::size_t frames, CaptureTimeEstimator::TimePoint arrival);
    // `frames` frames the server lost (a hole in the stream).
    void skip(std::size_t frames);
    // The server's timing of the stream (see CaptureTimeEstimator::captured).
    void captured(double position, CaptureTimeEstimator::TimePoint when);

private:
    std::shared_ptr<RealtimeMixerState> m_mixer;
    std::uint32_t m_channelCount;
    CaptureTimeEstimator m_timing;
    std::unique_ptr<SystemAudioContext> m_context;
};

} // namespace corvandle::audio
