#pragma once

// Turns the microphone stream's fragments, whatever their size, into the
// 2048-frame mono buffers the mixer is paced by, each with the slot in which
// its first frame was captured and the count of the stream's discontinuities
// so far (see CaptureTimeEstimator). Channel 0 is the mono signal: a
// multi-channel input is not down-mixed, so the other channels of a
// microphone array or a headset are left out rather than summed into it.
//
// A buffer is handed on once kFadeFrames more frames have come after it, so
// that where the stream turns out to be discontinuous (a hole, frames the
// server lost) the frames before that place are still here: they go out as a
// shorter buffer that fades out, and the frames after it fade in, instead of
// the audio breaking off and starting again with a click. What is still here
// at the stop (less than a buffer and the fade) is dropped.
//
// Nothing is handed on before the stream is placed (see
// CaptureTimeEstimator::placed: with the server's timing, once it has
// answered); the frames that came meanwhile (up to kWaitSeconds of the
// newest) are kept and handed on then, in their own time, so the recording
// does not lose its first fraction of a second.
//
// Threading: used only by the microphone stream's thread; the buffer is sized
// once at construction.

#include "audio/CaptureTimeEstimator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvandle::audio {

class RealtimeMixerState;

class MicrophoneChunker {
public:
    static constexpr std::size_t kBufferFrames = 2048;
    static constexpr double kFadeSeconds = 0.003;
    // The most a stream that is not placed yet keeps (more than a stream
    // waits for the server's timing: CaptureTimeEstimator::kServerTimingWait).
    static constexpr double kWaitSeconds = 1.0;

    // `sampleRate`: the stream's, which is the recording's. With
    // `serverTiming`, the stream waits for captured() to place it.
    MicrophoneChunker(std::shared_ptr<RealtimeMixerState> mixer, std::uint32_t channelCount,
                      bool captureMicrophone, double sampleRate, bool serverTiming = false);

    // `frames` interleaved frames of channelCount float samples that arrived at `arrival`.
    void consume(const float* interleaved, std::size_t frames, CaptureTimeEstimator::TimePoint arrival);
    // `frames` frames the server lost (a hole in the stream): the frames
    // after them keep their own time, and the mixer writes silence for them.
    void skip(std::size_t frames);
    // The server's timing of the stream (see CaptureTimeEstimator::captured).
    void captured(double position, CaptureTimeEstimator::TimePoint when);

private:
    // Hands on the buffer, captured from `slot` on, when it is full and
    // followed by the fade's frames, or, at a discontinuity, whatever is
    // here, fading out.
    void handOn(bool discontinuity, std::int64_t slot);
    bool placed();

    std::shared_ptr<RealtimeMixerState> m_mixer;
    std::uint32_t m_channelCount;
    bool m_captureMicrophone;
    std::size_t m_fadeFrames;
    std::size_t m_handOnFrames; // a buffer and the fade's frames after it
    CaptureTimeEstimator m_timing;
    std::uint32_t m_discontinuities = 0; // the estimator's count when the frames here began
    bool m_fadeIn = false;               // the frames here follow a discontinuity
    bool m_waiting = true;               // not placed yet
    std::vector<float> m_buffer;         // frames not handed on yet, from m_bufferStart on
    std::size_t m_filled = 0;
    std::uint64_t m_bufferStart = 0; // the stream position of m_buffer[0]
};

} // namespace corvandle::audio
