/*
 * Feeds the system-audio tap's fragments into the mixer. Each fragment first advances the
 * capture-time estimator; once the stream is placed, the fragment is wrapped as one interleaved
 * buffer and handed to the mixer with its slot and the discontinuities. skip and captured only
 * update the estimator. The context built here carries the format and the rate compensator from
 * one call to the next.
 */
#include "audio/SystemAudioStream.h"

#include "audio/RateCompensator.h"
#include "audio/RealtimeMixerState.h"

#include <algorithm>

namespace corvandle::audio {

// A channel count of 0 is treated as one channel. The format's step is the tap rate over the
// recording rate: for 48000 and 44100 it is about 1.088 tap samples per recording sample.
SystemAudioStream::SystemAudioStream(std::shared_ptr<RealtimeMixerState> mixer, std::uint32_t channelCount,
                                     double streamRate, double recordingRate, std::size_t fragmentFrames,
                                     bool serverTiming)
    : m_mixer(std::move(mixer))
    , m_channelCount(std::max<std::uint32_t>(channelCount, 1))
    , m_timing(streamRate, recordingRate, serverTiming)
    , m_context(std::make_unique<SystemAudioContext>(
          SystemAudioContext{.format = {false, m_channelCount, streamRate / recordingRate},
                             .compensator = std::make_unique<RateCompensator>(recordingRate)}))
{
    // Room for a few fragments, so steady cycles never allocate.
    const std::size_t room = 4 * std::max<std::size_t>(fragmentFrames, 1);
    m_context->mono.reserve(room);
    m_context->resampled.reserve(room);
    m_context->compensated.reserve(room);
}

SystemAudioStream::~SystemAudioStream() = default;

void SystemAudioStream::consume(const float* interleaved, std::size_t frames,
                                CaptureTimeEstimator::TimePoint arrival)
{
    // The position is read before arrived() advances it, so the slot is the one of the fragment's
    // first frame.
    const std::uint64_t first = m_timing.position();
    m_timing.arrived(frames, arrival);
    // Until the stream is placed its audio is left out.
    if (!m_timing.placed() || frames == 0)
        return;
    // The byte size counts every channel: 256 frames of 2 channels make 2048 bytes.
    const SystemAudioBuffer buffer{
        interleaved, static_cast<std::uint32_t>(frames * m_channelCount * sizeof(float)), m_channelCount};
    m_mixer->processSystemAudioBuffer({&buffer, 1}, *m_context, m_timing.slotOf(first),
                                      m_timing.discontinuities());
}

void SystemAudioStream::skip(std::size_t frames)
{
    m_timing.skipped(frames);
}

void SystemAudioStream::captured(double position, CaptureTimeEstimator::TimePoint when)
{
    m_timing.captured(position, when);
}

} // namespace corvandle::audio
