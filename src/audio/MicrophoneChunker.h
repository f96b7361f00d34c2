#pragma once

// Turns the microphone stream's fragments, whatever their size, into the
// fixed 2048-frame mono buffers the mixer is paced by. Channel 0 is the mono
// signal: a multi-channel input is not down-mixed, so the other channels of
// a microphone array or a headset are left out rather than summed into it. A
// tail shorter than one buffer at the stop is dropped.
//
// Threading: used only by the microphone stream's thread; the buffer is sized
// once at construction.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvandle::audio {

class RealtimeMixerState;

class MicrophoneChunker {
public:
    static constexpr std::size_t kBufferFrames = 2048;

    MicrophoneChunker(std::shared_ptr<RealtimeMixerState> mixer, std::uint32_t channelCount,
                      bool captureMicrophone);

    // `frames` interleaved frames of channelCount float samples.
    void consume(const float* interleaved, std::size_t frames);

private:
    std::shared_ptr<RealtimeMixerState> m_mixer;
    std::uint32_t m_channelCount;
    bool m_captureMicrophone;
    std::vector<float> m_buffer;
    std::size_t m_filled = 0;
};

} // namespace corvandle::audio
