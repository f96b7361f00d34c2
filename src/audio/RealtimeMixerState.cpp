#include "audio/RealtimeMixerState.h"

#include <algorithm>
#include <utility>

namespace corvandle::audio {

RealtimeMixerState::SampleQueue::SampleQueue(std::size_t capacity)
    : m_samples(capacity, 0.0f)
{
}

void RealtimeMixerState::SampleQueue::append(std::span<const float> block)
{
    const std::size_t capacity = m_samples.size();
    if (block.size() >= capacity) {
        std::copy(block.end() - static_cast<std::ptrdiff_t>(capacity), block.end(), m_samples.begin());
        m_head = 0;
        m_size = capacity;
        return;
    }
    std::size_t tail = (m_head + m_size) % capacity;
    const std::size_t firstPart = std::min(block.size(), capacity - tail);
    std::copy_n(block.begin(), firstPart, m_samples.begin() + static_cast<std::ptrdiff_t>(tail));
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(firstPart), block.end(), m_samples.begin());
    m_size += block.size();
    if (m_size > capacity) {
        // The new samples overwrote the oldest ones; the queue starts after them.
        m_head = (m_head + (m_size - capacity)) % capacity;
        m_size = capacity;
    }
}

void RealtimeMixerState::SampleQueue::mixInto(std::span<float> out, float limit)
{
    const std::size_t capacity = m_samples.size();
    const std::size_t count = std::min(m_size, out.size());
    for (std::size_t i = 0; i < count; ++i) {
        const float queued = m_samples[(m_head + i) % capacity];
        out[i] = std::clamp(out[i] + queued, -limit, limit);
    }
    m_head = (m_head + count) % capacity;
    m_size -= count;
}

void RealtimeMixerState::SampleQueue::clear()
{
    m_head = 0;
    m_size = 0;
}

RealtimeMixerState::RealtimeMixerState(std::unique_ptr<AudioSink> outputFile)
    : m_outputFile(std::move(outputFile))
    , m_systemBuffer(maxSystemBufferSamples)
{
}

RealtimeMixerState::~RealtimeMixerState() = default;

void RealtimeMixerState::setPaused(bool paused)
{
    std::lock_guard guard(m_lock);
    m_isPaused = paused;
}

MixerLevels RealtimeMixerState::latestLevels() const
{
    std::lock_guard guard(m_lock);
    return {m_latestMicRMS, m_latestSystemRMS};
}

void RealtimeMixerState::closeOutput()
{
    std::unique_ptr<AudioSink> closing;
    {
        std::lock_guard guard(m_lock);
        closing = std::move(m_outputFile);
        m_systemBuffer.clear();
    }
}

std::size_t RealtimeMixerState::queuedSystemSamples() const
{
    std::lock_guard guard(m_lock);
    return m_systemBuffer.size();
}

void RealtimeMixerState::processMicrophoneBuffer(std::span<float> samples, bool captureMicrophone)
{
    if (samples.empty())
        return;
    float level = 0.0f;
    if (captureMicrophone)
        level = rootMeanSquare(samples) * kLevelGain;
    else
        std::fill(samples.begin(), samples.end(), 0.0f);

    std::lock_guard guard(m_lock);
    m_latestMicRMS = std::min(level, 1.0f);
    if (m_isPaused)
        return;
    m_systemBuffer.mixInto(samples, kMixLimit);
    if (m_outputFile)
        (void)m_outputFile->write(samples.data(), samples.size()); // a failed write must not stop the recording
}

void RealtimeMixerState::processSystemAudioBuffer(std::span<const SystemAudioBuffer> buffers,
                                                  SystemAudioContext& context)
{
    reduceSystemAudioToMono(buffers, context.format, context.mono);
    if (context.mono.empty())
        return;
    const std::span<const float> block = resampleSystemAudio(context.mono, context.format.rateStep, context.resampled);
    enqueueSystemSamples(block, rootMeanSquare(block));
}

void RealtimeMixerState::enqueueSystemSamples(std::span<const float> block, float rms)
{
    std::lock_guard guard(m_lock);
    m_latestSystemRMS = std::min(rms * kLevelGain, 1.0f);
    if (m_isPaused)
        return;
    m_systemBuffer.append(block);
}

} // namespace corvandle::audio
