#pragma once

// Tone detection for audio tests: the relative power of one frequency in a
// block of samples (Goertzel), normalised so that a full-scale sine at that
// frequency reads about 0.5 * amplitude^2 and silence reads 0.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>
#include <span>
#include <vector>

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

// The power of `frequency` in each consecutive Hann-windowed block of
// `blockSize` samples, on the scale of tonePower. The window keeps a tone
// 220 Hz away below 1e-6 of the one measured.
inline std::vector<double> tonePowersOfBlocks(std::span<const float> samples, double frequency, double sampleRate,
                                              std::size_t blockSize)
{
    std::vector<double> powers;
    if (blockSize < 2 || samples.size() < blockSize)
        return powers;
    std::vector<float> windowed(blockSize);
    const double step = 2.0 * std::numbers::pi / static_cast<double>(blockSize - 1);
    for (std::size_t start = 0; start + blockSize <= samples.size(); start += blockSize) {
        for (std::size_t i = 0; i < blockSize; ++i)
            windowed[i] = static_cast<float>(samples[start + i] * (0.5 - 0.5 * std::cos(step * static_cast<double>(i))));
        // The window halves a sine's amplitude on average: a quarter of its power.
        powers.push_back(tonePower(windowed, frequency, sampleRate) / 0.25);
    }
    return powers;
}

// The power of `frequency` in a recording that may hold underruns, on the
// scale of tonePower: the mean over consecutive Hann-windowed blocks. A
// stretch of silence delays everything after it, and over one long block the
// shifted tone then cancels itself (two holes of 40 ms in half a second can
// leave a tenth of its power); block by block, a tone that is there three
// quarters of the time reads about three quarters of its power.
inline double tonePowerInBlocks(std::span<const float> samples, double frequency, double sampleRate,
                                std::size_t blockSize = 2048)
{
    const std::vector<double> powers = tonePowersOfBlocks(samples, frequency, sampleRate, blockSize);
    if (powers.empty())
        return tonePower(samples, frequency, sampleRate);
    return std::accumulate(powers.begin(), powers.end(), 0.0) / static_cast<double>(powers.size());
}

// The power of `frequency` in most of a recording: the median over the
// blocks of tonePowerInBlocks. For telling that a tone is absent: a break in
// another tone (an underrun, a cycle the server dropped) splatters energy
// over every frequency of the block it falls in, up to a hundredth of that
// tone's power, while a tone that is there sounds in most blocks.
inline double tonePowerInMostBlocks(std::span<const float> samples, double frequency, double sampleRate,
                                    std::size_t blockSize = 2048)
{
    std::vector<double> powers = tonePowersOfBlocks(samples, frequency, sampleRate, blockSize);
    if (powers.empty())
        return tonePower(samples, frequency, sampleRate);
    const auto middle = powers.begin() + static_cast<std::ptrdiff_t>(powers.size() / 2);
    std::nth_element(powers.begin(), middle, powers.end());
    return *middle;
}

// True when `frequency` carries at least `minimumPower` (see tonePower) in the block.
inline bool hasTone(std::span<const float> samples, double frequency, double sampleRate,
                    double minimumPower = 1e-4)
{
    return tonePower(samples, frequency, sampleRate) >= minimumPower;
}

} // namespace corvandle::test
