#include "audio/MicrophoneChunker.h"

#include "audio/RealtimeMixerState.h"

#include <algorithm>

namespace corvandle::audio {

MicrophoneChunker::MicrophoneChunker(std::shared_ptr<RealtimeMixerState> mixer, std::uint32_t channelCount,
                                     bool captureMicrophone, double sampleRate)
    : m_mixer(std::move(mixer))
    , m_channelCount(std::max<std::uint32_t>(channelCount, 1))
    , m_captureMicrophone(captureMicrophone)
    , m_timing(sampleRate, sampleRate)
    , m_buffer(kBufferFrames)
{
}

void MicrophoneChunker::consume(const float* interleaved, std::size_t frames, CaptureTimeEstimator::TimePoint arrival)
{
    m_timing.arrived(frames, arrival);
    for (std::size_t f = 0; f < frames; ++f, ++m_next) {
        if (m_filled == 0)
            m_bufferStart = m_next;
        m_buffer[m_filled++] = interleaved[f * m_channelCount];
        if (m_filled == kBufferFrames) {
            m_mixer->processMicrophoneBuffer(m_buffer, m_captureMicrophone, m_timing.slotOf(m_bufferStart));
            m_filled = 0;
        }
    }
}

void MicrophoneChunker::skip(std::size_t frames)
{
    m_timing.skipped(frames);
    m_next += frames;
}

} // namespace corvandle::audio
