/*
 * Places the microphone's and the system audio's buffers on one timeline of sample slots and
 * writes their mix to the output sink. Microphone buffers are written at m_microphoneNext, which
 * follows on from the last buffer; a slot estimate that jumps beyond the step size is filled with
 * silence or skipped, a smaller move is kept as m_microphonePlace, which shifts where system audio
 * is queued. System audio goes into a ring queue ending at m_systemEnd; small offsets from its
 * estimate are followed by a rate correction handed back to the RateCompensator, larger ones are
 * stepped with fades or a splice. Microphone buffers wait in a held queue until their system audio
 * has arrived or the microphone has run m_maxDelay past them. Both streams enter under m_lock;
 * levels, failures and step counts are relaxed atomics read without it.
 */
#include "audio/RealtimeMixerState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace corvandle::audio {

namespace {

// A rate that is not finite or not positive falls back to 48000, so every length derived from it
// stays positive.
double validRate(double sampleRate)
{
    return std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
}

// Rounds to whole samples with a floor of one, so no step, band or fade length is ever zero; e.g.
// 0.0004 s at 48000 is 19.2, rounded to 19.
std::int64_t samplesOf(double seconds, double sampleRate)
{
    return std::max<std::int64_t>(1, std::llround(seconds * validRate(sampleRate)));
}

// How long the difference between the system audio's place and its estimate
// is smoothed over before the loop follows it: the estimates scatter by a
// sample or two from block to block.
constexpr double kDifferenceSmoothingSeconds = 2.0;

} // namespace

// A fixed ring that never grows after construction: appending beyond capacity overwrites the
// oldest samples. A capacity of 0 is raised to 1 so the modulo arithmetic never divides by zero.
RealtimeMixerState::SampleQueue::SampleQueue(std::size_t capacity)
    : m_samples(std::max<std::size_t>(capacity, 1), 0.0f)
{
}

void RealtimeMixerState::SampleQueue::append(std::span<const float> block)
{
    const std::size_t capacity = m_samples.size();
    // A block at least as long as the ring replaces it wholly with the block's last `capacity`
    // samples.
    if (block.size() >= capacity) {
        std::copy(block.end() - static_cast<std::ptrdiff_t>(capacity), block.end(), m_samples.begin());
        m_head = 0;
        m_size = capacity;
        return;
    }
    // Writes from the tail, wrapping once to the start; e.g. capacity 8, head 6, size 4: tail is
    // 2, a block of 5 fills slots 2 to 6, size becomes 9, so head moves to 7 and size back to 8.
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
    // Silence goes in 256-sample pieces from a static zero array, so no buffer is allocated for
    // it.
    static constexpr std::array<float, 256> kSilence{};
    while (count > 0) {
        const std::size_t piece = std::min(count, kSilence.size());
        append(std::span<const float>(kSilence.data(), piece));
        count -= piece;
    }
}

// Takes the oldest samples; when fewer are queued than `out` asks for, the rest of `out` is left
// as it was.
void RealtimeMixerState::SampleQueue::takeInto(std::span<float> out)
{
    const std::size_t count = std::min(m_size, out.size());
    for (std::size_t i = 0; i < count; ++i)
        out[i] = at(i);
    discard(count);
}

// Drops at most what is queued and returns how many went.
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

// Every duration is turned into samples once here. The held samples' ring holds the longest wait
// (m_maxDelay) plus two held buffers, and scratch and silence are sized to one held buffer so the
// audio threads normally need no allocation.
RealtimeMixerState::RealtimeMixerState(std::unique_ptr<AudioSink> outputFile, double sampleRate)
    : m_sampleRate(validRate(sampleRate))
    , m_maxDelay(samplesOf(kMaxSystemDelaySeconds, sampleRate))
    , m_step(samplesOf(kStepSeconds, sampleRate))
    , m_minStep(samplesOf(kMinStepSeconds, sampleRate))
    , m_band(samplesOf(kFollowBandSeconds, sampleRate))
    , m_settle(samplesOf(kSettleSeconds, sampleRate))
    , m_fade(samplesOf(kFadeSeconds, sampleRate))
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
    return {m_latestMicRMS.load(std::memory_order_relaxed),
            m_latestSystemRMS.load(std::memory_order_relaxed)};
}

void RealtimeMixerState::closeOutput()
{
    // The sink is moved out under the lock but destroyed only when this method returns, after the
    // lock is released; every held buffer is written to it first, with whatever system audio is
    // queued by then.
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

// A failed system-audio stream makes every held microphone buffer ready (see isReady), so the
// recording stops waiting for it.
void RealtimeMixerState::reportStreamFailure(CaptureStream stream)
{
    (stream == CaptureStream::microphone ? m_microphoneFailed : m_systemAudioFailed)
        .store(true, std::memory_order_relaxed);
}

StreamFailures RealtimeMixerState::streamFailures() const
{
    return {m_microphoneFailed.load(std::memory_order_relaxed),
            m_systemAudioFailed.load(std::memory_order_relaxed)};
}

RealtimeMixerState::Placing RealtimeMixerState::placing() const
{
    return {m_microphoneSteps.load(std::memory_order_relaxed), m_systemSteps.load(std::memory_order_relaxed),
            m_microphoneDiscontinuitiesSeen.load(std::memory_order_relaxed),
            m_systemDiscontinuitiesSeen.load(std::memory_order_relaxed)};
}

// `discontinuities` marks a break in the stream whenever it differs from the last buffer's value.
// With captureMicrophone off the buffer is zeroed but still written, so the timeline and the
// system audio under it go on.
void RealtimeMixerState::processMicrophoneBuffer(std::span<float> samples, bool captureMicrophone,
                                                 std::int64_t slot, std::uint32_t discontinuities)
{
    if (samples.empty())
        return;
    float level = 0.0f;
    if (captureMicrophone)
        level = rootMeanSquare(samples) * kLevelGain;
    else
        std::fill(samples.begin(), samples.end(), 0.0f);
    m_latestMicRMS.store(std::min(level, 1.0f), std::memory_order_relaxed);

    std::lock_guard guard(m_lock);
    // The first buffer fixes the timeline's start: writing and reading both begin at its slot.
    if (!m_microphoneBegun) {
        m_microphoneBegun = true;
        m_microphoneNext = slot;
        m_readSlot = slot;
        m_microphoneDiscontinuities = discontinuities;
    }
    // The buffer follows the one before on the timeline. Where the stream
    // skipped ahead, the time it passed over is written as silence under the
    // system audio of that time, so the recording keeps the recording clock's
    // time; its estimate's small moves only change its place, which the
    // system audio follows.
    const std::int64_t skipped = slot - (m_microphoneNext + m_microphonePlace);
    const bool discontinuous = discontinuities != m_microphoneDiscontinuities;
    m_microphoneDiscontinuities = discontinuities;
    if (discontinuous)
        m_microphoneDiscontinuitiesSeen.fetch_add(1, std::memory_order_relaxed);
    // A step needs a jump beyond m_step, or beyond the smaller m_minStep when the stream reported
    // a break. E.g. next 1480 with place 0 and a new slot of 1485: skipped is 5, below any step,
    // so the buffer is written at 1480 and place becomes 5. A forward jump up to m_maxFilledSkip
    // is filled with silence; a longer one moves the write position on without writing anything
    // for it.
    if ((discontinuous && std::llabs(skipped) >= m_minStep) || std::llabs(skipped) > m_step) {
        m_microphoneSteps.fetch_add(1, std::memory_order_relaxed);
        if (skipped > 0 && skipped <= m_maxFilledSkip)
            writeSilence(m_microphoneNext, m_microphoneNext + skipped);
        else if (skipped > 0)
            m_microphoneNext += skipped;
        // A stream cannot go back in time: its place takes what is left.
    }
    // After a filled or moved step place keeps its old value, since next moved by exactly
    // `skipped`; a backward jump, or one too small to step, changes place instead.
    m_microphonePlace = slot - m_microphoneNext;
    const std::int64_t at = m_microphoneNext;
    m_microphoneNext += static_cast<std::int64_t>(samples.size());
    // Paused buffers go through as not written: they still move the read position on and drop the
    // system audio of their slots.
    take(samples, {at, samples.size(), !m_isPaused});
}

void RealtimeMixerState::writeSilence(std::int64_t from, std::int64_t until)
{
    // m_microphoneNext is advanced before each take so isReady sees the write position including
    // this piece; the silence buffer is zeroed again each time because finishBuffer mixes system
    // audio into it in place.
    while (from < until) {
        const std::span<float> piece(m_silence.data(),
                                     static_cast<std::size_t>(std::min<std::int64_t>(
                                         until - from, static_cast<std::int64_t>(m_silence.size()))));
        std::fill(piece.begin(), piece.end(), 0.0f);
        m_microphoneNext = from + static_cast<std::int64_t>(piece.size());
        take(piece, {from, piece.size(), !m_isPaused});
        from = m_microphoneNext;
    }
}

void RealtimeMixerState::take(std::span<float> samples, const HeldBuffer& buffer)
{
    // Order is kept: a buffer is finished at once only when none wait before it; otherwise it
    // joins the queue and the ready ones at its head are released.
    if (m_heldCount == 0 && isReady(buffer)) {
        finishBuffer(samples, buffer.slot, buffer.write);
        return;
    }
    hold(samples, buffer);
    releaseHeld(false);
}

// Ready when it will not be written, when no system audio has come yet or its stream failed, when
// the queued system audio reaches the buffer's end, or when the microphone has moved m_maxDelay
// past it, so system audio later than that is left out.
bool RealtimeMixerState::isReady(const HeldBuffer& buffer) const
{
    if (!buffer.write || !m_systemBegun || m_systemAudioFailed.load(std::memory_order_relaxed))
        return true;
    const std::int64_t end = buffer.slot + static_cast<std::int64_t>(buffer.length);
    return m_systemEnd >= end || m_microphoneNext - end >= m_maxDelay;
}

// Makes room by finishing the oldest held buffers early, whatever their system audio; a buffer
// larger than the whole ring is finished at once. Buffers that will not be written keep only their
// entry in m_held, no samples.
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
    // Samples come out of m_heldSamples in the same order as the entries of m_held, because only
    // written buffers put samples in.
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

// Finishes one microphone buffer: when written, the system audio of its slots is mixed in and the
// result goes to the sink; either way the read position moves past it. A system-audio queue ending
// inside the buffer gets a fade-out ending there, set once per end.
void RealtimeMixerState::finishBuffer(std::span<float> samples, std::int64_t slot, bool write)
{
    const std::int64_t end = slot + static_cast<std::int64_t>(samples.size());
    if (write) {
        dropSystemAudioBefore(slot);
        const std::int64_t first = systemStart();
        // System audio that stops inside the buffer (it is late beyond the
        // bound, or its stream ended) fades out rather than breaking off.
        if (m_systemBegun && m_systemEnd > slot && m_systemEnd < end &&
            !(m_fadeOut.active && m_fadeOut.at == m_systemEnd))
            m_fadeOut = {m_systemEnd, m_fade, true};
        // After the drop the queue starts at or after `slot`, so the offset is never negative; the
        // mix stops where the queue or the buffer ends, and each sample is clamped to plus or
        // minus kMixLimit.
        if (first < end && m_systemBuffer.size() > 0) {
            const auto offset = static_cast<std::size_t>(first - slot);
            const std::size_t count = std::min(m_systemBuffer.size(), samples.size() - offset);
            for (std::size_t i = 0; i < count; ++i) {
                const std::int64_t at = first + static_cast<std::int64_t>(i);
                float& out = samples[offset + i];
                out = std::clamp(out + fadeGain(at) * m_systemBuffer.at(i), -kMixLimit, kMixLimit);
            }
            m_systemBuffer.discard(count);
        }
        writeOutput(samples);
    }
    passOver(end);
}

float RealtimeMixerState::fadeGain(std::int64_t slot) const
{
    float gain = 1.0f;
    if (m_fadeOut.active && slot < m_fadeOut.at && slot >= m_fadeOut.at - m_fadeOut.length)
        gain *= static_cast<float>(m_fadeOut.at - slot) / static_cast<float>(m_fadeOut.length + 1);
    if (m_fadeIn.active && slot >= m_fadeIn.at && slot < m_fadeIn.at + m_fadeIn.length)
        gain *= static_cast<float>(slot - m_fadeIn.at + 1) / static_cast<float>(m_fadeIn.length + 1);
    return gain;
}

// The read position only moves forward; system audio that arrives for slots before it is dropped
// in enqueueSystemSamples.
void RealtimeMixerState::passOver(std::int64_t end)
{
    dropSystemAudioBefore(end);
    m_readSlot = std::max(m_readSlot, end);
}

void RealtimeMixerState::dropSystemAudioBefore(std::int64_t slot)
{
    const std::int64_t first = systemStart();
    if (first < slot)
        m_systemBuffer.discard(static_cast<std::size_t>(
            std::min<std::int64_t>(slot - first, static_cast<std::int64_t>(m_systemBuffer.size()))));
}

void RealtimeMixerState::writeOutput(std::span<const float> samples)
{
    if (m_outputFile)
        (void)m_outputFile->write(samples.data(),
                                  samples.size()); // a failed write must not stop the recording
}

// Mono reduction, resampling and compensation run before any lock is taken, on buffers kept in
// `context`; the level is measured before compensation.
void RealtimeMixerState::processSystemAudioBuffer(std::span<const SystemAudioBuffer> buffers,
                                                  SystemAudioContext& context, std::int64_t slot,
                                                  std::uint32_t discontinuities)
{
    reduceSystemAudioToMono(buffers, context.format, context.mono);
    if (context.mono.empty())
        return;
    const std::span<const float> block =
        resampleSystemAudio(context.mono, context.format.rateStep, context.resampled);
    const float rms = rootMeanSquare(block);
    RateCompensator* compensator = context.compensator.get();
    if (!compensator || !compensator->valid()) {
        enqueueSystemSamples(block, rms, slot, discontinuities);
        return;
    }
    const std::span<const float> paced = compensator->process(block, context.compensated);
    // What comes out ends where the block's end lies, less what the filter still holds.
    const double end = static_cast<double>(slot) + static_cast<double>(block.size()) - compensator->delay();
    // E.g. slot 10000, a block of 480 and a delay of 15.6 give an end of 10464.4, rounded to
    // 10464; 481 paced samples then start at 9983. The correction returned takes effect from the
    // next block.
    const std::int64_t first = std::llround(end) - static_cast<std::int64_t>(paced.size());
    compensator->setCorrection(enqueueSystemSamples(paced, rms, first, discontinuities));
}

double RealtimeMixerState::enqueueSystemSamples(std::span<const float> block, float rms, std::int64_t slot,
                                                std::uint32_t discontinuities)
{
    // The level is stored before the lock is taken; an empty block changes nothing and is answered
    // with the current correction.
    m_latestSystemRMS.store(std::min(rms * kLevelGain, 1.0f), std::memory_order_relaxed);
    std::lock_guard guard(m_lock);
    if (block.empty())
        return m_rateCorrection;
    // The first block only records the stream's value; a break counts only when a later block
    // changes it.
    const bool discontinuous = m_systemBegun && discontinuities != m_systemDiscontinuities;
    m_systemDiscontinuities = discontinuities;
    if (discontinuous)
        m_systemDiscontinuitiesSeen.fetch_add(1, std::memory_order_relaxed);
    // System audio is shifted by the microphone's place, so both sit on the timeline the
    // microphone is written on.
    queueSystemAudio(block, slot - m_microphonePlace, discontinuous);
    if (m_microphoneBegun) {
        // Audio whose time has been written already is too late; what comes
        // after it fades in.
        const std::size_t queued = m_systemBuffer.size();
        dropSystemAudioBefore(m_readSlot);
        if (m_systemBuffer.size() < queued)
            m_fadeIn = {systemStart(), m_fade, true};
    }
    releaseHeld(false);
    return m_rateCorrection;
}

void RealtimeMixerState::queueSystemAudio(std::span<const float> block, std::int64_t target,
                                          bool discontinuous)
{
    if (!m_systemBegun) {
        m_systemBegun = true;
        m_systemEnd = target;
        m_systemBeganAt = target;
        // Into a recording that is under way, the system audio fades in.
        if (m_microphoneBegun)
            m_fadeIn = {target, m_fade, true};
    }
    // Positive: the block belongs after the queue's end, so the system audio runs behind;
    // negative: it overlaps audio already queued. E.g. end 5000, target 5003: difference 3, the
    // block is appended at 5000 and the loop follows the 3.
    const std::int64_t difference = target - m_systemEnd;
    // While the two estimates settle, a difference beyond the band is
    // stepped at once rather than followed for seconds.
    const bool settling = m_systemEnd - m_systemBeganAt < m_settle;
    if ((discontinuous && std::llabs(difference) >= m_minStep) || std::llabs(difference) > m_step ||
        (settling && std::llabs(difference) > m_band)) {
        stepSystemAudio(block, difference, discontinuous);
        return;
    }
    m_systemBuffer.append(block);
    m_systemEnd += static_cast<std::int64_t>(block.size());
    // Only appended blocks feed the loop; a step leaves m_rateCorrection as it was and resets the
    // smoothed difference.
    m_rateCorrection = followSystemAudio(difference, block.size());
}

// A forward gap the block itself can cover is spliced without silence; a reported break, a gap too
// large to splice, or an overlap fades the old audio out at the current end and the new in where
// it begins. The seam is capped at kMaxSpliceFade, the size of spliceSystemAudio's array.
void RealtimeMixerState::stepSystemAudio(std::span<const float> block, std::int64_t difference, bool lost)
{
    m_systemSteps.fetch_add(1, std::memory_order_relaxed);
    m_systemDifference = 0.0;
    const auto fade = static_cast<std::size_t>(std::min<std::int64_t>(m_fade, kMaxSpliceFade));
    if (difference > 0 && !lost && static_cast<std::size_t>(difference) + fade <= block.size()) {
        spliceSystemAudio(block, static_cast<std::size_t>(difference), fade);
        return;
    }
    m_fadeOut = {m_systemEnd, m_fade, true};
    // A gap as long as the ring would overwrite it wholly with silence, so the ring is emptied
    // instead and only the end moves on.
    if (difference > 0) {
        // Nothing was captured for the slots between.
        if (difference >= static_cast<std::int64_t>(m_systemBuffer.capacity()))
            m_systemBuffer.clear();
        else
            m_systemBuffer.appendSilence(static_cast<std::size_t>(difference));
        m_systemEnd += difference;
    } else {
        // Audio for slots that are queued already: they keep what they have.
        block = block.subspan(std::min(static_cast<std::size_t>(-difference), block.size()));
    }
    m_fadeIn = {m_systemEnd, m_fade, true};
    m_systemBuffer.append(block);
    m_systemEnd += static_cast<std::int64_t>(block.size());
}

// Needs gap + fade within the block and fade within kMaxSpliceFade. Adds gap + block size samples:
// gap 3, fade 2, block 10 gives 3 + 2 + 8 = 13.
void RealtimeMixerState::spliceSystemAudio(std::span<const float> block, std::size_t gap, std::size_t fade)
{
    // The block's first `gap` samples, then the block again from its start:
    // the seam is a cross-fade from where the block went on to its start.
    m_systemBuffer.append(block.first(gap));
    std::array<float, kMaxSpliceFade> seam{};
    // The seam starts mostly at the continuation block[gap] and ends mostly at block[fade - 1],
    // which block[fade] and the rest then follow.
    for (std::size_t i = 0; i < fade; ++i) {
        const float in = static_cast<float>(i + 1) / static_cast<float>(fade + 1);
        seam[i] = (1.0f - in) * block[gap + i] + in * block[i];
    }
    m_systemBuffer.append(std::span<const float>(seam.data(), fade));
    m_systemBuffer.append(block.subspan(fade));
    m_systemEnd += static_cast<std::int64_t>(gap + block.size());
}

double RealtimeMixerState::followSystemAudio(std::int64_t difference, std::size_t length)
{
    // A critically damped loop on the smoothed difference beyond the band:
    // the proportional part closes a difference within seconds, the integral
    // part finds and keeps the two clocks' difference in rate. Within the
    // band (the estimates' scatter) the pace stays as it is: a correction is
    // a change of pitch, however small.
    const double seconds = static_cast<double>(length) / m_sampleRate;
    // Exponential smoothing by the block's share of two seconds: 480 samples at 48000 Hz are 0.01
    // s and move the smoothed value 0.5 % of the way to the new difference; a block of two seconds
    // or more replaces it.
    m_systemDifference += (static_cast<double>(difference) - m_systemDifference) *
                          std::min(1.0, seconds / kDifferenceSmoothingSeconds);
    const double band = static_cast<double>(m_band);
    // Only the part beyond the band drives the loop; a difference of band + 3 acts as 3.
    const double beyond = m_systemDifference > band    ? m_systemDifference - band
                          : m_systemDifference < -band ? m_systemDifference + band
                                                       : 0.0;
    const double w = kFollowRadiansPerSecond;
    // The integral is clamped so its own term, w squared times the sum over the rate, never
    // exceeds kMaxRateCorrection by itself.
    const double limit = kMaxRateCorrection * m_sampleRate / (w * w);
    m_systemDifferenceSum = std::clamp(m_systemDifferenceSum + beyond * seconds, -limit, limit);
    // Gains 2w and w squared give both roots of the loop at -w. A positive difference yields more
    // output samples per input, so later paced blocks start earlier and the difference shrinks.
    const double correction = (2.0 * w * beyond + w * w * m_systemDifferenceSum) / m_sampleRate;
    return std::clamp(correction, -kMaxRateCorrection, kMaxRateCorrection);
}

} // namespace corvandle::audio
