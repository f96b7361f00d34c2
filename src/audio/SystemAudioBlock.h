#pragma once

// The per-block signal work of the system-audio path, done before the mixer's
// lock is taken: reduction to mono, the per-block resampler and the level.
// Pure functions of their inputs; the output vectors are reused between calls
// so a steady stream allocates only while its blocks grow.

#include <cstdint>
#include <span>
#include <vector>

namespace corvandle::audio {

// One buffer of a system-audio cycle, laid out like a platform buffer list:
// `byteSize` bytes of 32-bit float samples, `channelCount` interleaved channels
// as the buffer itself reports them (0 when it does not say). `data` may be null
// (a buffer without data).
struct SystemAudioBuffer {
    const float* data = nullptr;
    std::uint32_t byteSize = 0;
    std::uint32_t channelCount = 0;
};

// What the system-audio path knows about its source for the whole recording.
struct SystemAudioFormat {
    bool nonInterleaved = false;   // one buffer per channel
    std::uint32_t channelCount = 0; // the tap format's channel count (used for non-interleaved lists)
    double rateStep = 1.0;         // tap sample rate / microphone sample rate
};

// Blocks whose rate differs from the microphone's by no more than this
// fraction pass unchanged: the resampler would only add interpolation noise.
inline constexpr double kResampleThreshold = 0.002;

// Writes the mono mix of one cycle into `mono` (cleared first). Leaves `mono`
// empty when the cycle holds nothing usable (no buffers, no data, too few
// samples for one interleaved frame).
void reduceSystemAudioToMono(std::span<const SystemAudioBuffer> buffers, const SystemAudioFormat& format,
                             std::vector<float>& mono);

// Linear resampling of one block by `step` input samples per output sample,
// always starting at input position 0 (no fraction carries between blocks).
// Writes into `out`; returns the block to use, which is `in` itself when the
// step is within kResampleThreshold of 1, `in` is empty, or the step is not a
// positive finite number.
std::span<const float> resampleSystemAudio(std::span<const float> in, double step, std::vector<float>& out);

// Root mean square of a block; 0 for an empty block.
float rootMeanSquare(std::span<const float> samples);

} // namespace corvandle::audio
