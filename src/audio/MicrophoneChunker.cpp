#include "audio/MicrophoneChunker.h"

#include "audio/RealtimeMixerState.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace corvandle::audio {

MicrophoneChunker::MicrophoneChunker(std::shared_ptr<RealtimeMixerState> mixer, std::uint32_t channelCount,
                                     bool captureMicrophone, double sampleRate, bool serverTiming)
    : m_mixer(std::move(mixer))
    , m_channelCount(std::max<std::uint32_t>(channelCount, 1))
    , m_captureMicrophone(captureMicrophone)
    , m_fadeFrames(static_cast<std::size_t>(std::max(1.0, std::round(kFadeSeconds * sampleRate))))
    , m_timing(sampleRate, sampleRate, serverTiming)
    , m_buffer(kBufferFrames + m_fadeFrames)
{
}

bool MicrophoneChunker::placed()
{
    if (m_waiting && m_timing.placed()) {
        m_waiting = false;
        m_discontinuities = m_timing.discontinuities();
    }
    return !m_waiting;
}

void MicrophoneChunker::consume(const float* interleaved, std::size_t frames,
                                CaptureTimeEstimator::TimePoint arrival)
{
    const std::uint64_t first = m_timing.position();
    m_timing.arrived(frames, arrival);
    if (!placed()) {
        // Not placed yet: these frames are passed over.
        m_bufferStart = m_timing.position();
        return;
    }
    if (m_filled == 0)
        m_bufferStart = first;
    for (std::size_t f = 0; f < frames; ++f) {
        m_buffer[m_filled++] = interleaved[f * m_channelCount];
        if (m_filled == m_buffer.size())
            handOn(false, m_timing.slotOf(m_bufferStart));
    }
}

void MicrophoneChunker::skip(std::size_t frames)
{
    if (!m_waiting)
        handOn(true, m_timing.slotOf(m_bufferStart));
    m_timing.skipped(frames);
    m_bufferStart = m_timing.position();
}

void MicrophoneChunker::captured(double position, CaptureTimeEstimator::TimePoint when)
{
    // The frames here were captured where the estimate put them before this
    // answer: a loss it reveals lies after them.
    const std::int64_t slot = m_timing.slotOf(m_bufferStart);
    m_timing.captured(position, when);
    if (!m_waiting && m_timing.discontinuities() != m_discontinuities)
        handOn(true, slot);
}

void MicrophoneChunker::handOn(bool discontinuity, std::int64_t slot)
{
    if (m_filled > 0) {
        const std::size_t length = discontinuity ? m_filled : kBufferFrames;
        const std::span<float> buffer(m_buffer.data(), length);
        if (m_fadeIn) {
            const std::size_t fade = std::min(m_fadeFrames, length);
            for (std::size_t i = 0; i < fade; ++i)
                buffer[i] *= static_cast<float>(i + 1) / static_cast<float>(m_fadeFrames + 1);
            m_fadeIn = false;
        }
        if (discontinuity) {
            const std::size_t fade = std::min(m_fadeFrames, length);
            for (std::size_t i = 0; i < fade; ++i)
                buffer[length - 1 - i] *= static_cast<float>(i + 1) / static_cast<float>(m_fadeFrames + 1);
        }
        m_mixer->processMicrophoneBuffer(buffer, m_captureMicrophone, slot, m_discontinuities);
        std::copy(m_buffer.begin() + static_cast<std::ptrdiff_t>(length),
                  m_buffer.begin() + static_cast<std::ptrdiff_t>(m_filled), m_buffer.begin());
        m_filled -= length;
        m_bufferStart += length;
    }
    if (discontinuity) {
        m_fadeIn = true;
        m_discontinuities = m_timing.discontinuities();
    }
}

} // namespace corvandle::audio
