#pragma once

// How clean a recording of steady test tones is, and how far apart two
// tracks' clicks lie: the measures of the system-audio tests and of the
// benchmark that reports them (bench/SystemAudioQualityBenchmark.cpp).
//
// Tones: the recording is cut into 20 ms windows; in each, the tones of
// known frequency (and a constant) are fitted by least squares and taken
// away. What is left is noise and distortion: the window's SINAD is the
// power of the fitted tones against it. A window whose first tone has less
// than half its usual amplitude counts as a hole (0 dB). A jump is a step
// larger than 5 % of the first tone's peak, in what a filter that takes the
// tones out leaves: a clean tone never makes one, and a lost, repeated or
// misplaced piece of it always does (a cut to silence too, unless it fades).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace corvandle::test {

struct ToneQuality {
    double seconds = 0.0; // analysed
    std::size_t windows = 0;
    double medianSinadDb = 0.0;
    double worstSinadDb = 0.0;
    std::size_t holes = 0;            // windows without the first tone
    std::size_t jumps = 0;            // places, each counted once
    std::vector<std::size_t> jumpsAt; // sample positions of the first ones
    // How far the first tone moved against a tone of its frequency that went
    // on steadily, at most, in samples (by its phase window by window: the
    // system track's drift against the microphone's time).
    double largestShift = 0.0;
    double jumpsPerSecond() const { return seconds > 0.0 ? static_cast<double>(jumps) / seconds : 0.0; }
};

namespace detail {

inline constexpr std::size_t kMaxTones = 2;

struct Fit {
    double firstAmplitude = 0.0;
    double firstPhase = 0.0; // of the first tone at sample 0 of the recording
    double constant = 0.0;
};

// The least-squares fit of a constant and each tone's cosine and sine to
// `x`, the samples from `start` on; writes the fitted tones (without the
// constant) into `fit`.
inline Fit fitTones(std::span<const float> x, std::size_t start, std::span<const double> omegas,
                    std::span<double> fit)
{
    const std::size_t tones = std::min(omegas.size(), kMaxTones);
    const std::size_t n = 1 + 2 * tones;
    std::array<std::array<double, 2 * kMaxTones + 2>, 2 * kMaxTones + 1> system{};
    std::array<double, 2 * kMaxTones + 1> basis{};
    // Each tone's cosine and sine at the window's samples, by rotation from
    // its first: no trigonometry per sample.
    std::array<double, kMaxTones> cosStep{};
    std::array<double, kMaxTones> sinStep{};
    std::array<double, kMaxTones> cosStart{};
    std::array<double, kMaxTones> sinStart{};
    for (std::size_t k = 0; k < tones; ++k) {
        cosStep[k] = std::cos(omegas[k]);
        sinStep[k] = std::sin(omegas[k]);
        const double phase = std::fmod(omegas[k] * static_cast<double>(start), 2.0 * std::numbers::pi);
        cosStart[k] = std::cos(phase);
        sinStart[k] = std::sin(phase);
    }
    std::array<double, kMaxTones> c{};
    std::array<double, kMaxTones> s{};
    const auto restart = [&] {
        c = cosStart;
        s = sinStart;
    };
    const auto basisAt = [&] {
        basis[0] = 1.0;
        for (std::size_t k = 0; k < tones; ++k) {
            basis[1 + 2 * k] = c[k];
            basis[2 + 2 * k] = s[k];
            const double nextC = c[k] * cosStep[k] - s[k] * sinStep[k];
            s[k] = s[k] * cosStep[k] + c[k] * sinStep[k];
            c[k] = nextC;
        }
    };
    restart();
    for (std::size_t i = 0; i < x.size(); ++i) {
        basisAt();
        for (std::size_t r = 0; r < n; ++r) {
            for (std::size_t col = 0; col < n; ++col)
                system[r][col] += basis[r] * basis[col];
            system[r][n] += basis[r] * x[i];
        }
    }
    // Gaussian elimination with partial pivoting: five unknowns at most.
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r) {
            if (std::abs(system[r][col]) > std::abs(system[pivot][col]))
                pivot = r;
        }
        std::swap(system[col], system[pivot]);
        if (std::abs(system[col][col]) < 1e-12)
            continue;
        for (std::size_t r = 0; r < n; ++r) {
            if (r == col)
                continue;
            const double factor = system[r][col] / system[col][col];
            for (std::size_t k = col; k <= n; ++k)
                system[r][k] -= factor * system[col][k];
        }
    }
    std::array<double, 2 * kMaxTones + 1> coefficient{};
    for (std::size_t r = 0; r < n; ++r)
        coefficient[r] = std::abs(system[r][r]) < 1e-12 ? 0.0 : system[r][n] / system[r][r];
    restart();
    for (std::size_t i = 0; i < x.size(); ++i) {
        basisAt();
        double value = 0.0;
        for (std::size_t r = 1; r < n; ++r)
            value += coefficient[r] * basis[r];
        fit[i] = value;
    }
    return {std::hypot(coefficient[1], coefficient[2]), std::atan2(coefficient[2], coefficient[1]),
            coefficient[0]};
}

} // namespace detail

// The measures above over a recording handed over piece by piece, however
// long: what it keeps grows with the number of windows only.
class ToneWatch {
public:
    // `frequencies`: one or two tones, the first being the one whose
    // presence, peak and place the judgement is made against. For a long
    // recording the windows' SINAD, presence and place may be taken from
    // every `fitEvery`th window only; its steps are looked for everywhere.
    ToneWatch(double sampleRate, std::span<const double> frequencies, double windowSeconds = 0.02,
              std::size_t fitEvery = 1)
        : m_sampleRate(sampleRate)
        , m_window(static_cast<std::size_t>(windowSeconds * sampleRate))
        , m_fitEvery(std::max<std::size_t>(fitEvery, 1))
        , m_fit(m_window)
    {
        for (double f : frequencies.first(std::min(frequencies.size(), detail::kMaxTones)))
            m_omegas.push_back(2.0 * std::numbers::pi * f / sampleRate);
        // The filter that takes every sample of a tone of these frequencies
        // out (whatever its amplitude and phase, and silence too): it leaves
        // nothing of a clean tone, little of a slow fade, and the size of any step.
        m_annihilator = {1.0};
        for (double omega : m_omegas) {
            std::vector<double> next(m_annihilator.size() + 2, 0.0);
            const double c = -2.0 * std::cos(omega);
            for (std::size_t j = 0; j < m_annihilator.size(); ++j) {
                next[j] += m_annihilator[j];
                next[j + 1] += c * m_annihilator[j];
                next[j + 2] += m_annihilator[j];
            }
            m_annihilator = std::move(next);
        }
        m_recent.assign(m_annihilator.size(), 0.0f);
    }

    void add(std::span<const float> samples)
    {
        if (m_omegas.empty() || m_window < 8)
            return;
        for (float x : samples) {
            m_recent[m_seen % m_recent.size()] = x;
            ++m_seen;
            if (m_seen >= m_annihilator.size()) {
                double rest = 0.0;
                for (std::size_t j = 0; j < m_annihilator.size(); ++j)
                    rest += m_annihilator[j] * m_recent[(m_seen - 1 - j) % m_recent.size()];
                // Worth keeping: far below 5 % of any tone these checks see.
                if (std::abs(rest) > kCandidate && m_candidates.size() < kMaxCandidates)
                    m_candidates.push_back({m_seen - 1, std::abs(rest)});
            }
            m_pending.push_back(x);
            if (m_pending.size() == m_window)
                finishWindow();
        }
    }

    ToneQuality result() const
    {
        ToneQuality quality;
        const std::size_t count = m_amplitudes.size();
        if (count < 2)
            return quality;
        const std::size_t analysed = m_windows * m_window;
        std::vector<double> sorted = m_amplitudes;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count / 2),
                         sorted.end());
        const double usualAmplitude = sorted[count / 2];
        std::vector<double> sinads = m_sinads;
        for (std::size_t w = 0; w < count; ++w) {
            if (!(m_amplitudes[w] >= usualAmplitude / 2)) {
                sinads[w] = 0.0;
                ++quality.holes;
            }
        }
        const double threshold = 0.05 * usualAmplitude;
        std::size_t last = 0;
        for (const Candidate& candidate : m_candidates) {
            if (candidate.size <= threshold || candidate.at >= analysed)
                continue;
            // One place for a cluster: a step shows in a few samples in a row.
            if (quality.jumps == 0 || candidate.at >= last + m_annihilator.size()) {
                ++quality.jumps;
                if (quality.jumpsAt.size() < 20)
                    quality.jumpsAt.push_back(candidate.at);
            }
            last = candidate.at;
        }
        quality.seconds = static_cast<double>(analysed) / m_sampleRate;
        quality.windows = count;
        std::sort(sinads.begin(), sinads.end());
        quality.medianSinadDb = sinads[count / 2];
        quality.worstSinadDb = sinads.front();
        quality.largestShift = m_largestShift;
        return quality;
    }

private:
    static constexpr double kCandidate = 0.002;
    static constexpr std::size_t kMaxCandidates = 100000;
    struct Candidate {
        std::size_t at;
        double size;
    };

    void finishWindow()
    {
        const std::size_t start = m_windows++ * m_window;
        if ((m_windows - 1) % m_fitEvery != 0) {
            m_pending.clear();
            return;
        }
        const detail::Fit fitted = detail::fitTones(m_pending, start, m_omegas, m_fit);
        double signal = 0.0;
        double rest = 0.0;
        for (std::size_t i = 0; i < m_window; ++i) {
            signal += m_fit[i] * m_fit[i];
            const double e = m_pending[i] - fitted.constant - m_fit[i];
            rest += e * e;
        }
        m_sinads.push_back(rest > 0.0 ? 10.0 * std::log10(signal / rest) : 200.0);
        m_amplitudes.push_back(fitted.firstAmplitude);
        m_pending.clear();
        // The phase, followed from window to window (it moves far less than
        // half a turn between two) where the tone is there at all.
        if (fitted.firstAmplitude > 1e-3) {
            if (!m_phaseKnown) {
                m_phaseKnown = true;
                m_firstPhase = m_phase = fitted.firstPhase;
            } else {
                double turn = fitted.firstPhase - std::remainder(m_phase, 2.0 * std::numbers::pi);
                turn = std::remainder(turn, 2.0 * std::numbers::pi);
                m_phase += turn;
                m_largestShift =
                    std::max(m_largestShift, std::abs(m_phase - m_firstPhase) / m_omegas.front());
            }
        }
    }

    double m_sampleRate;
    std::size_t m_window;
    std::size_t m_fitEvery;
    std::size_t m_windows = 0; // whole windows seen
    std::vector<double> m_omegas;
    std::vector<double> m_annihilator;
    std::vector<float> m_recent;
    std::size_t m_seen = 0;
    std::vector<Candidate> m_candidates;
    std::vector<float> m_pending;
    std::vector<double> m_fit;
    std::vector<double> m_amplitudes;
    std::vector<double> m_sinads;
    bool m_phaseKnown = false;
    double m_firstPhase = 0.0;
    double m_phase = 0.0;
    double m_largestShift = 0.0;
};

inline ToneQuality toneQuality(std::span<const float> samples, double sampleRate,
                               std::span<const double> frequencies, double windowSeconds = 0.02)
{
    ToneWatch watch(sampleRate, frequencies, windowSeconds);
    watch.add(samples);
    return watch.result();
}

// Where a sound starts: the first sample of the first window of `window`
// samples that holds one of at least `level`, or the size of `samples` when
// none does.
inline std::size_t soundStart(std::span<const float> samples, float level, std::size_t window = 480)
{
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        const auto loud = std::any_of(samples.begin() + static_cast<std::ptrdiff_t>(start),
                                      samples.begin() + static_cast<std::ptrdiff_t>(start + window),
                                      [level](float x) { return std::abs(x) >= level; });
        if (loud)
            return start;
    }
    return samples.size();
}

// Total length of the runs of exact zeros of at least `shortest` samples.
inline std::size_t zeroRunSamples(std::span<const float> samples, std::size_t shortest = 48)
{
    std::size_t total = 0;
    std::size_t run = 0;
    for (float x : samples) {
        if (x == 0.0f) {
            ++run;
            continue;
        }
        if (run >= shortest)
            total += run;
        run = 0;
    }
    return run >= shortest ? total + run : total;
}

// Clicks of a click room (SoundRooms.h): the tap hears a positive click at
// each period's start, the microphone `microphoneAfter` samples later a
// negative one. Both come out louder than `above`. The lag of a microphone
// click is the position of the tap's click of the same period (the peak of
// what the tap made of it) less the microphone click's, taken back by
// `microphoneAfter`, in samples: positive when the tap is late.
struct ClickLags {
    std::size_t microphoneClicks = 0; // microphone clicks from the tap's first one on
    std::vector<double> samples;      // one per microphone click with a tap click in its period
    double largest() const
    {
        double largest = 0.0;
        for (double lag : samples)
            largest = std::max(largest, std::abs(lag));
        return largest;
    }
    double median() const
    {
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }
};

inline ClickLags clickLags(std::span<const float> recording, std::size_t clickEvery,
                           std::size_t microphoneAfter, float above = 0.15f)
{
    // The tap's clicks: the highest sample of each run above the level.
    std::vector<std::size_t> tap;
    for (std::size_t i = 0; i < recording.size(); ++i) {
        if (recording[i] <= above)
            continue;
        if (!tap.empty() && i - tap.back() < microphoneAfter / 2) {
            if (recording[i] > recording[tap.back()])
                tap.back() = i;
            continue;
        }
        tap.push_back(i);
    }
    ClickLags lags;
    if (tap.empty())
        return lags;
    for (std::size_t i = microphoneAfter; i < recording.size(); ++i) {
        if (recording[i] >= -above || i < tap.front())
            continue;
        ++lags.microphoneClicks;
        const double heard = static_cast<double>(i - microphoneAfter);
        double nearest = static_cast<double>(clickEvery);
        for (std::size_t click : tap) {
            if (std::abs(static_cast<double>(click) - heard) < std::abs(nearest))
                nearest = static_cast<double>(click) - heard;
        }
        if (std::abs(nearest) < static_cast<double>(clickEvery) / 2)
            lags.samples.push_back(nearest);
    }
    return lags;
}

} // namespace corvandle::test
