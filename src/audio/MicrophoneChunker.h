#pragma once

// Turns the microphone stream's fragments, whatever their size, into the
// fixed 2048-frame mono buffers the mixer is paced by, each with the slot in
// which its first frame was captured (judged from the fragments' arrival
// times, see CaptureTimeEstimator). Channel 0 is the mono signal: a
// multi-channel input is not down-mixed, so the other channels of a
// microphone array or a headset are left out rather than summed into it. A
// tail shorter than one buffer at the stop is dropped.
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

    // `sampleRate`: the stream's, which is the recording's.
    MicrophoneChunker(std::shared_ptr<RealtimeMixerState> mixer, std::uint32_t channelCount, bool captureMicrophone,
                      double sampleRate);

    // `frames` interleaved frames of channelCount float samples that arrived at `arrival`.
    void consume(const float* interleaved, std::size_t frames, CaptureTimeEstimator::TimePoint arrival);
    // `frames` frames the server lost (a hole in the stream): the frames
    // after them keep their own time, and the mixer writes silence for a
    // hole longer than its small moves.
    void skip(std::size_t frames);

private:
    std::shared_ptr<RealtimeMixerState> m_mixer;
    std::uint32_t m_channelCount;
    bool m_captureMicrophone;
    CaptureTimeEstimator m_timing;
    std::vector<float> m_buffer;
    std::size_t m_filled = 0;
    std::uint64_t m_next = 0;        // the stream position of the next frame
    std::uint64_t m_bufferStart = 0; // the stream position of m_buffer[0]
};

} // namespace corvandle::audio
