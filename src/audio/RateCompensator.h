#pragma once

// Stretches or squeezes the system audio by a small fraction that may change
// from one block to the next, so that it keeps pace with the microphone whose
// clock runs a little faster or slower (two sound cards differ by up to a few
// hundred parts per million) without ever stepping: a polyphase resampler
// (libswresample with a compensation) that carries its phase from block to
// block, mono float at one rate. At a correction of 0 it passes the audio on
// through its filter, a few samples late (delay()).
//
// Threading: one thread, the system-audio stream's. Everything is allocated
// at creation (the filter bank, and buffers for blocks of up to kWarmFrames);
// process() allocates only for a block larger than any before it.

#include <cstddef>
#include <span>
#include <vector>

struct SwrContext;

namespace corvandle::audio {

class RateCompensator {
public:
    // The largest correction set: far beyond any two clocks' difference, and
    // still no audible change of pitch (0.35 % is 6 cents).
    static constexpr double kMaxCorrection = 0.0035;
    static constexpr std::size_t kWarmFrames = 16384;

    explicit RateCompensator(double sampleRate);
    ~RateCompensator();
    RateCompensator(const RateCompensator&) = delete;
    RateCompensator& operator=(const RateCompensator&) = delete;

    // False when the resampler could not be made; process() then passes blocks unchanged.
    bool valid() const { return m_context != nullptr; }

    // From the next block on, `correction` more output samples per input
    // sample (negative: fewer), within kMaxCorrection.
    void setCorrection(double correction);
    double correction() const { return m_correction; }

    // Resamples `in` into `out` (resized to what comes out) and returns it.
    std::span<const float> process(std::span<const float> in, std::vector<float>& out);
    // Samples taken in that have not come out yet, in samples of the output.
    double delay() const;

private:
    SwrContext* m_context = nullptr;
    double m_sampleRate;
    double m_correction = 0.0;
};

} // namespace corvandle::audio
