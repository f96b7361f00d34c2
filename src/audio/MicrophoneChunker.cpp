#include "audio/MicrophoneChunker.h"

#include "audio/RealtimeMixerState.h"

#include <algorithm>

namespace corvandle::audio {

MicrophoneChunker::MicrophoneChunker(std::shared_ptr<RealtimeMixerState> mixer, std::uint32_t channelCount,
                                     bool captureMicrophone)
    : m_mixer(std::move(mixer))
    , m_channelCount(std::max<std::uint32_t>(channelCount, 1))
    , m_captureMicrophone(captureMicrophone)
    , m_buffer(kBufferFrames)
{
}

void MicrophoneChunker::consume(const float* interleaved, std::size_t frames)
{
    for (std::size_t f = 0; f < frames; ++f) {
        m_buffer[m_filled++] = interleaved[f * m_channelCount];
        if (m_filled == kBufferFrames) {
            m_mixer->processMicrophoneBuffer(m_buffer, m_captureMicrophone);
            m_filled = 0;
        }
    }
}

} // namespace corvandle::audio
