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

std::size_t RealtimeMixerState::SampleQueue::mixInto(std::span<float> out, float limit)
{
    const std::size_t capacity = m_samples.size();
    const std::size_t count = std::min(m_size, out.size());
    for (std::size_t i = 0; i < count; ++i) {
        const float queued = m_samples[(m_head + i) % capacity];
        out[i] = std::clamp(out[i] + queued, -limit, limit);
    }
    return discard(count);
}

std::size_t RealtimeMixerState::SampleQueue::discard(std::size_t count)
{
    count = std::min(m_size, count);
    m_head = (m_head + count) % m_samples.size();
    m_size -= count;
    return count;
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
    m_held.reserve(kHeldBufferCapacity);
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
        if (m_holding)
            releaseHeldBuffer();
        closing = std::move(m_outputFile);
        m_systemBuffer.clear();
        m_mixing = false;
    }
}

std::size_t RealtimeMixerState::queuedSystemSamples() const
{
    std::lock_guard guard(m_lock);
    return m_systemBuffer.size();
}

void RealtimeMixerState::reportStreamFailure(CaptureStream stream)
{
    (stream == CaptureStream::microphone ? m_microphoneFailed : m_systemAudioFailed)
        .store(true, std::memory_order_relaxed);
}

StreamFailures RealtimeMixerState::streamFailures() const
{
    return {m_microphoneFailed.load(std::memory_order_relaxed), m_systemAudioFailed.load(std::memory_order_relaxed)};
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
    // A held buffer has waited a whole buffer's time: what is still missing
    // of its system audio is not coming in time and stays silent. Mixing then
    // waits for its cushion again; without it every following buffer would
    // find the queue a little short.
    if (m_holding) {
        releaseHeldBuffer();
        m_mixing = false;
    }

    const std::size_t needed = samples.size();
    if (!m_mixing && m_systemBuffer.size() >= 2 * needed)
        m_mixing = true;
    if (m_isPaused) {
        if (m_mixing)
            m_systemBuffer.discard(needed);
        return;
    }
    if (m_mixing && m_systemBuffer.size() < needed) {
        // The system audio of this buffer is late: hold the buffer until it
        // has arrived (the system-audio thread then writes it) or until the
        // next buffer comes.
        m_held.assign(samples.begin(), samples.end());
        m_holding = true;
        return;
    }
    if (m_mixing)
        m_systemBuffer.mixInto(samples, kMixLimit);
    writeOutput(samples);
}

void RealtimeMixerState::releaseHeldBuffer()
{
    m_systemBuffer.mixInto(m_held, kMixLimit);
    writeOutput(m_held);
    m_holding = false;
}

void RealtimeMixerState::writeOutput(std::span<const float> samples)
{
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
    m_systemBuffer.append(block);
    if (m_holding && m_systemBuffer.size() >= m_held.size())
        releaseHeldBuffer();
}

} // namespace corvandle::audio
