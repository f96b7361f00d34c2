/*
 * Turns one system-audio cycle into a mono block, resamples a block by a fixed step with linear
 * interpolation, and measures a block's level. Each function writes into a vector the caller
 * keeps, so reduce, resample and level can be chained on reused storage.
 */
#include "audio/SystemAudioBlock.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace corvandle::audio {

namespace {

constexpr std::size_t kBytesPerSample = sizeof(float);

std::size_t samplesIn(const SystemAudioBuffer& buffer)
{
    // Trailing bytes short of a whole float are dropped by the integer division.
    return buffer.byteSize / kBytesPerSample;
}

} // namespace

void reduceSystemAudioToMono(std::span<const SystemAudioBuffer> buffers, const SystemAudioFormat& format,
                             std::vector<float>& mono)
{
    mono.clear();
    if (buffers.empty())
        return;
    const SystemAudioBuffer& first = buffers.front();
    if (first.data == nullptr)
        return;

    // With one buffer per channel, the first buffer's length sets the frame count, and each
    // channel's samples are added in with an equal weight.
    if (format.nonInterleaved) {
        const std::size_t frames = samplesIn(first);
        if (frames == 0)
            return;
        mono.assign(frames, 0.0f);
        // At least one buffer is used, and no more than the format's channel count or the buffers
        // present: 2 channels with 3 buffers uses 2, each weighted 0.5.
        const std::size_t used =
            std::min<std::size_t>(std::max<std::uint32_t>(format.channelCount, 1), buffers.size());
        // A channel without data still counts in the weight: silence on that channel.
        const float weight = 1.0f / static_cast<float>(used);
        for (std::size_t b = 0; b < used; ++b) {
            const SystemAudioBuffer& buffer = buffers[b];
            if (buffer.data == nullptr)
                continue;
            const std::size_t count = std::min(samplesIn(buffer), frames);
            for (std::size_t i = 0; i < count; ++i)
                mono[i] += buffer.data[i] * weight;
        }
        return;
    }

    // In the interleaved case only the first buffer is read, with its own channel count: 10
    // samples in 2 channels give 5 frames, each the mean of its pair.
    const std::size_t channels = first.channelCount == 0 ? 1 : first.channelCount;
    const std::size_t samples = samplesIn(first);
    if (samples < channels)
        return;
    const std::size_t frames = samples / channels;
    const float weight = 1.0f / static_cast<float>(channels);
    mono.resize(frames);
    const float* frame = first.data;
    for (std::size_t f = 0; f < frames; ++f, frame += channels) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            sum += frame[c];
        mono[f] = sum * weight;
    }
}

std::span<const float> resampleSystemAudio(std::span<const float> in, double step, std::vector<float>& out)
{
    // When no resampling applies, the input span comes back and `out` is left untouched.
    if (in.empty() || !std::isfinite(step) || step <= 0.0 || std::abs(step - 1.0) <= kResampleThreshold)
        return in;
    const std::size_t count = in.size();
    // With 480 samples and step 1.5 there are 320 outputs; output 3 sits at input 4.5, halfway
    // between samples 4 and 5.
    const std::size_t outCount =
        std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(count) / step));
    out.resize(outCount);
    for (std::size_t m = 0; m < outCount; ++m) {
        const double p = static_cast<double>(m) * step;
        // Clamping holds the last outputs on the final input sample instead of reading past it.
        const std::size_t i0 = std::min(count - 1, static_cast<std::size_t>(p));
        const std::size_t i1 = std::min(i0 + 1, count - 1);
        const float f = static_cast<float>(p - static_cast<double>(i0));
        out[m] = (1.0f - f) * in[i0] + f * in[i1];
    }
    return out;
}

float rootMeanSquare(std::span<const float> samples)
{
    if (samples.empty())
        return 0.0f;
    // The sum is kept in double so long blocks keep their precision.
    double sum = 0.0;
    for (float x : samples)
        sum += static_cast<double>(x) * x;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

} // namespace corvandle::audio
