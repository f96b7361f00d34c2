#include "audio/RateCompensator.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvandle::audio {

namespace {

// Over how many output samples a correction is spread: long enough that
// swr's whole-sample delta resolves a few parts per million, and renewed
// with every block anyway.
constexpr int kCompensationDistance = 1 << 22;

} // namespace

RateCompensator::RateCompensator(double sampleRate)
    : m_sampleRate(sampleRate)
{
    const auto rate = static_cast<int>(std::lround(sampleRate));
    if (rate <= 0)
        return;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, rate, &mono, AV_SAMPLE_FMT_FLT, rate, 0,
                            nullptr) < 0)
        return;
    // Resampling even at one rate, with the filter bank that a compensation
    // needs built now rather than on the audio thread.
    if (swr_init(context) < 0 || swr_set_compensation(context, 1, kCompensationDistance) < 0 ||
        swr_set_compensation(context, 0, 0) < 0) {
        swr_free(&context);
        return;
    }
    // Silence through the filter sizes its buffers; what it leaves inside is
    // silence too, as a fresh filter would hold.
    std::vector<float> silence(kWarmFrames, 0.0f);
    std::vector<float> out(2 * kWarmFrames);
    const auto* in = reinterpret_cast<const std::uint8_t*>(silence.data());
    auto* into = reinterpret_cast<std::uint8_t*>(out.data());
    if (swr_convert(context, &into, static_cast<int>(out.size()), &in, static_cast<int>(silence.size())) <
        0) {
        swr_free(&context);
        return;
    }
    m_context = context;
}

RateCompensator::~RateCompensator()
{
    swr_free(&m_context);
}

void RateCompensator::setCorrection(double correction)
{
    if (!std::isfinite(correction))
        correction = 0.0;
    correction = std::clamp(correction, -kMaxCorrection, kMaxCorrection);
    if (!m_context || correction == m_correction)
        return;
    const auto delta = static_cast<int>(std::lround(correction * kCompensationDistance));
    if (swr_set_compensation(m_context, delta, delta == 0 ? 0 : kCompensationDistance) == 0)
        m_correction = correction;
}

std::span<const float> RateCompensator::process(std::span<const float> in, std::vector<float>& out)
{
    if (!m_context || in.empty())
        return in;
    // Room for what the correction adds, and for what the filter still held.
    const std::size_t room = in.size() + in.size() / 64 + 64;
    if (out.size() < room)
        out.resize(room);
    const auto* source = reinterpret_cast<const std::uint8_t*>(in.data());
    auto* target = reinterpret_cast<std::uint8_t*>(out.data());
    const int made =
        swr_convert(m_context, &target, static_cast<int>(out.size()), &source, static_cast<int>(in.size()));
    return std::span<const float>(out.data(), static_cast<std::size_t>(std::max(made, 0)));
}

double RateCompensator::delay() const
{
    if (!m_context)
        return 0.0;
    // In units of 1 / (rate * 1000): fine enough for a fraction of a sample.
    const auto base = static_cast<std::int64_t>(std::lround(m_sampleRate)) * 1000;
    return static_cast<double>(swr_get_delay(m_context, base)) / 1000.0;
}

} // namespace corvandle::audio
