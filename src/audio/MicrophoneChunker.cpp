/*
 * Cuts channel 0 of each fragment into mixer buffers, driven by consume, skip and captured. Each
 * first updates the CaptureTimeEstimator, then decides what handOn sends. placed() latches the
 * estimator's placement once. m_buffer holds unsent frames from m_bufferStart on, and handOn
 * shifts what is left down after each send.
 */
#include "audio/MicrophoneChunker.h"

#include "audio/RealtimeMixerState.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace corvandle::audio {

// At 48000 Hz the fade is round(0.003 × 48000) = 144 frames, a hand-on needs 2048 + 144 = 2192,
// and the buffer holds 2192 + 48000 = 50192. A channel count of 0 is read as 1.
MicrophoneChunker::MicrophoneChunker(std::shared_ptr<RealtimeMixerState> mixer, std::uint32_t channelCount,
                                     bool captureMicrophone, double sampleRate, bool serverTiming)
    : m_mixer(std::move(mixer))
    , m_channelCount(std::max<std::uint32_t>(channelCount, 1))
    , m_captureMicrophone(captureMicrophone)
    , m_fadeFrames(static_cast<std::size_t>(std::max(1.0, std::round(kFadeSeconds * sampleRate))))
    , m_handOnFrames(kBufferFrames + m_fadeFrames)
    , m_timing(sampleRate, sampleRate, serverTiming)
    , m_buffer(m_handOnFrames + static_cast<std::size_t>(std::max(0.0, std::round(kWaitSeconds * sampleRate))))
{
}

bool MicrophoneChunker::placed()
{
    // Once cleared, m_waiting is never set again; the estimator's count at that moment becomes the
    // baseline, so earlier discontinuities trigger no fade.
    if (m_waiting && m_timing.placed()) {
        m_waiting = false;
        m_discontinuities = m_timing.discontinuities();
    }
    return !m_waiting;
}

void MicrophoneChunker::consume(const float* interleaved, std::size_t frames,
                                CaptureTimeEstimator::TimePoint arrival)
{
    // The position before this fragment becomes the buffer's start only when nothing is kept.
    const std::uint64_t first = m_timing.position();
    m_timing.arrived(frames, arrival);
    if (m_filled == 0)
        m_bufferStart = first;
    // Asked once per fragment: a stream placed by this arrival first sends its backlog.
    const bool isPlaced = placed();
    // What came while the stream waited to be placed goes out now.
    while (isPlaced && m_filled >= m_handOnFrames)
        handOn(false, m_timing.slotOf(m_bufferStart));
    for (std::size_t f = 0; f < frames; ++f) {
        // Only a waiting stream fills the buffer: once placed, a buffer goes out whenever m_filled
        // reaches 2192.
        if (m_filled == m_buffer.size()) {
            // Still not placed after kWaitSeconds: the oldest buffer's worth gives way.
            std::copy(m_buffer.begin() + static_cast<std::ptrdiff_t>(kBufferFrames), m_buffer.end(),
                      m_buffer.begin());
            m_filled -= kBufferFrames;
            m_bufferStart += kBufferFrames;
        }
        m_buffer[m_filled++] = interleaved[f * m_channelCount];
        if (isPlaced && m_filled == m_handOnFrames)
            handOn(false, m_timing.slotOf(m_bufferStart));
    }
}

void MicrophoneChunker::skip(std::size_t frames)
{
    // Either branch leaves the buffer empty, so its start moves past the hole.
    if (!m_waiting)
        handOn(true, m_timing.slotOf(m_bufferStart));
    else
        m_filled = 0; // the frames kept would not be followed by the ones after the hole
    m_timing.skipped(frames);
    m_bufferStart = m_timing.position();
}

void MicrophoneChunker::captured(double position, CaptureTimeEstimator::TimePoint when)
{
    // The frames here were captured where the estimate put them before this
    // answer: a loss it reveals lies after them.
    const std::int64_t slot = m_timing.slotOf(m_bufferStart);
    m_timing.captured(position, when);
    // m_waiting changes only in consume, so an answer that places the stream acts at the next
    // fragment.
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
            // Gains run (i+1)/(fade+1): with 144 fade frames, 1/145 up to 144/145. A buffer
            // shorter than the fade gets only its first part.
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
    // Even with nothing sent, the next buffer fades in and carries the new count.
    if (discontinuity) {
        m_fadeIn = true;
        m_discontinuities = m_timing.discontinuities();
    }
}

} // namespace corvandle::audio
