#pragma once

// Tone detection for audio tests: the relative power of one frequency in a
// block of samples (Goertzel), normalised so that a full-scale sine at that
// frequency reads about 0.5 * amplitude^2 and silence reads 0.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>

namespace corvandle::test {

inline double tonePower(std::span<const float> samples, double frequency, double sampleRate)
{
    if (samples.empty() || sampleRate <= 0)
        return 0.0;
    const double omega = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double coeff = 2.0 * std::cos(omega);
    double s1 = 0.0;
    double s2 = 0.0;
    for (float x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    const double n = static_cast<double>(samples.size());
    return 2.0 * power / (n * n);
}

// True when `frequency` carries at least `minimumPower` (see tonePower) in the block.
inline bool hasTone(std::span<const float> samples, double frequency, double sampleRate,
                    double minimumPower = 1e-4)
{
    return tonePower(samples, frequency, sampleRate) >= minimumPower;
}

} // namespace corvandle::test
