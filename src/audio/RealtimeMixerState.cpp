#include "audio/RealtimeMixerState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace corvandle::audio {

namespace {

std::int64_t samplesOf(double seconds, double sampleRate)
{
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0)
        sampleRate = 48000.0;
    return std::max<std::int64_t>(1, std::llround(seconds * sampleRate));
}

} // namespace

RealtimeMixerState::SampleQueue::SampleQueue(std::size_t capacity)
    : m_samples(std::max<std::size_t>(capacity, 1), 0.0f)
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

void RealtimeMixerState::SampleQueue::appendSilence(std::size_t count)
{
    static constexpr std::array<float, 256> kSilence{};
    while (count > 0) {
        const std::size_t piece = std::min(count, kSilence.size());
        append(std::span<const float>(kSilence.data(), piece));
        count -= piece;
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

void RealtimeMixerState::SampleQueue::takeInto(std::span<float> out)
{
    const std::size_t capacity = m_samples.size();
    const std::size_t count = std::min(m_size, out.size());
    for (std::size_t i = 0; i < count; ++i)
        out[i] = m_samples[(m_head + i) % capacity];
    discard(count);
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

RealtimeMixerState::RealtimeMixerState(std::unique_ptr<AudioSink> outputFile, double sampleRate)
    : m_maxDelay(samplesOf(kMaxSystemDelaySeconds, sampleRate))
    , m_jump(samplesOf(kJumpSeconds, sampleRate))
    , m_maxFilledSkip(samplesOf(kMaxFilledSkipSeconds, sampleRate))
    , m_outputFile(std::move(outputFile))
    , m_systemBuffer(maxSystemBufferSamples)
    , m_held(kMaxHeldBuffers)
    , m_heldSamples(static_cast<std::size_t>(m_maxDelay) + 2 * kHeldBufferCapacity)
{
    m_scratch.reserve(kHeldBufferCapacity);
    m_silence.resize(kHeldBufferCapacity);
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
        releaseHeld(true);
        closing = std::move(m_outputFile);
        m_systemBuffer.clear();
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

void RealtimeMixerState::processMicrophoneBuffer(std::span<float> samples, bool captureMicrophone, std::int64_t slot)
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
    if (!m_microphoneBegun) {
        m_microphoneBegun = true;
        m_microphoneNext = slot;
        m_readSlot = slot;
    }
    // The buffer follows the one before on the timeline; the small moves of
    // the microphone's own estimate go to the system audio, a skip moves the
    // timeline itself. The time a skip passes over is written as silence
    // under the system audio of that time, so the recording keeps the
    // recording clock's time.
    const std::int64_t shift = slot - m_microphoneNext;
    const std::int64_t skipped = shift - m_microphoneShift;
    const std::int64_t skippedFrom = m_microphoneNext;
    std::int64_t start = m_microphoneNext;
    if (std::llabs(skipped) > m_jump)
        start += skipped;
    else
        m_microphoneShift = shift;
    m_microphoneNext = start + static_cast<std::int64_t>(samples.size());

    if (skipped > m_jump && skipped <= m_maxFilledSkip)
        writeSilence(skippedFrom, start);
    take(samples, {start, samples.size(), !m_isPaused});
}

void RealtimeMixerState::writeSilence(std::int64_t from, std::int64_t until)
{
    while (from < until) {
        const std::span<float> piece(m_silence.data(),
                                     static_cast<std::size_t>(std::min<std::int64_t>(
                                         until - from, static_cast<std::int64_t>(m_silence.size()))));
        std::fill(piece.begin(), piece.end(), 0.0f);
        take(piece, {from, piece.size(), !m_isPaused});
        from += static_cast<std::int64_t>(piece.size());
    }
}

void RealtimeMixerState::take(std::span<float> samples, const HeldBuffer& buffer)
{
    if (m_heldCount == 0 && isReady(buffer)) {
        finishBuffer(samples, buffer.slot, buffer.write);
        return;
    }
    hold(samples, buffer);
    releaseHeld(false);
}

bool RealtimeMixerState::isReady(const HeldBuffer& buffer) const
{
    if (!buffer.write || !m_systemBegun || m_systemAudioFailed.load(std::memory_order_relaxed))
        return true;
    const std::int64_t end = buffer.slot + static_cast<std::int64_t>(buffer.length);
    return m_systemEnd >= end || m_microphoneNext - end >= m_maxDelay;
}

void RealtimeMixerState::hold(std::span<float> samples, const HeldBuffer& buffer)
{
    const auto room = [this] { return m_heldSamples.capacity() - m_heldSamples.size(); };
    while (m_heldCount > 0 && (m_heldCount == m_held.size() || room() < samples.size()))
        releaseOldest();
    if (room() < samples.size()) {
        // Larger than all the room there is: it cannot wait.
        finishBuffer(samples, buffer.slot, buffer.write);
        return;
    }
    m_held[(m_heldFirst + m_heldCount) % m_held.size()] = buffer;
    ++m_heldCount;
    if (buffer.write)
        m_heldSamples.append(samples);
}

void RealtimeMixerState::releaseHeld(bool all)
{
    while (m_heldCount > 0 && (all || isReady(m_held[m_heldFirst])))
        releaseOldest();
}

void RealtimeMixerState::releaseOldest()
{
    const HeldBuffer buffer = m_held[m_heldFirst];
    m_heldFirst = (m_heldFirst + 1) % m_held.size();
    --m_heldCount;
    if (!buffer.write) {
        passOver(buffer.slot + static_cast<std::int64_t>(buffer.length));
        return;
    }
    m_scratch.resize(buffer.length); // within its reserve unless the microphone's buffers are unusually large
    m_heldSamples.takeInto(m_scratch);
    finishBuffer(m_scratch, buffer.slot, true);
}

void RealtimeMixerState::finishBuffer(std::span<float> samples, std::int64_t slot, bool write)
{
    const std::int64_t end = slot + static_cast<std::int64_t>(samples.size());
    if (write) {
        dropSystemAudioBefore(slot);
        const std::int64_t first = systemStart();
        if (first < end && m_systemBuffer.size() > 0) {
            const auto offset = static_cast<std::size_t>(first - slot);
            m_systemBuffer.mixInto(samples.subspan(offset), kMixLimit);
        }
        writeOutput(samples);
    }
    passOver(end);
}

void RealtimeMixerState::passOver(std::int64_t end)
{
    dropSystemAudioBefore(end);
    m_readSlot = std::max(m_readSlot, end);
}

void RealtimeMixerState::dropSystemAudioBefore(std::int64_t slot)
{
    const std::int64_t first = systemStart();
    if (first < slot)
        m_systemBuffer.discard(static_cast<std::size_t>(std::min<std::int64_t>(
            slot - first, static_cast<std::int64_t>(m_systemBuffer.size()))));
}

void RealtimeMixerState::writeOutput(std::span<const float> samples)
{
    if (m_outputFile)
        (void)m_outputFile->write(samples.data(), samples.size()); // a failed write must not stop the recording
}

void RealtimeMixerState::processSystemAudioBuffer(std::span<const SystemAudioBuffer> buffers,
                                                  SystemAudioContext& context, std::int64_t slot)
{
    reduceSystemAudioToMono(buffers, context.format, context.mono);
    if (context.mono.empty())
        return;
    const std::span<const float> block = resampleSystemAudio(context.mono, context.format.rateStep, context.resampled);
    enqueueSystemSamples(block, rootMeanSquare(block), slot);
}

void RealtimeMixerState::enqueueSystemSamples(std::span<const float> block, float rms, std::int64_t slot)
{
    std::lock_guard guard(m_lock);
    m_latestSystemRMS = std::min(rms * kLevelGain, 1.0f);
    if (block.empty())
        return;
    queueSystemAudio(block, slot - m_microphoneShift);
    if (m_microphoneBegun)
        dropSystemAudioBefore(m_readSlot); // its time has been written already: too late
    releaseHeld(false);
}

void RealtimeMixerState::queueSystemAudio(std::span<const float> block, std::int64_t target)
{
    if (!m_systemBegun) {
        m_systemBegun = true;
        m_systemEnd = target;
    }
    std::int64_t difference = target - m_systemEnd;
    if (difference > m_jump) {
        // The stream skipped ahead: nothing was captured for the slots between.
        if (m_systemBuffer.size() == 0 || difference >= static_cast<std::int64_t>(m_systemBuffer.capacity())) {
            m_systemBuffer.clear();
        } else {
            m_systemBuffer.appendSilence(static_cast<std::size_t>(difference));
        }
        m_systemEnd = target;
        difference = 0;
    } else if (difference < -m_jump) {
        // Audio for slots that are queued already: they keep what they have.
        block = block.subspan(std::min(static_cast<std::size_t>(-difference), block.size()));
        difference = 0;
    }
    if (difference == 0) {
        m_systemBuffer.append(block);
        m_systemEnd += static_cast<std::int64_t>(block.size());
        return;
    }
    // A small difference is made up a sample at a time: one repeated (the
    // audio belongs later) or left out (earlier) in every kSlewInterval.
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t count = std::min(kSlewInterval, block.size() - at);
        m_systemBuffer.append(block.subspan(at, count));
        m_systemEnd += static_cast<std::int64_t>(count);
        at += count;
        if (difference > 0) {
            m_systemBuffer.append(block.subspan(at - 1, 1));
            ++m_systemEnd;
            --difference;
        } else if (difference < 0 && at < block.size()) {
            ++at;
            ++difference;
        }
    }
}

} // namespace corvandle::audio
