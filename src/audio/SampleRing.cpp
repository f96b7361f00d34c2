/*
 * Implements the one-producer, one-consumer ring with two running totals that only grow. The
 * number of samples waiting is their difference, and each slot index is a total modulo the
 * capacity. push checks free space against the read total, copies the block in one or two pieces
 * and then publishes it; readable and consume let the consumer look at, then free, the oldest
 * samples.
 */
#include "audio/SampleRing.h"

#include <algorithm>

namespace corvandle::audio {

// A capacity of zero becomes one sample, so the modulo in push and readable never divides by zero.
SampleRing::SampleRing(std::size_t capacity)
    : m_samples(std::max<std::size_t>(capacity, 1))
{
}

bool SampleRing::push(std::span<const float> block)
{
    const std::uint64_t written = m_written.load(std::memory_order_relaxed);
    const std::uint64_t read = m_read.load(std::memory_order_acquire);
    const std::size_t capacity = m_samples.size();
    // Free space is the capacity minus what is waiting: with capacity 8, written 13 and read 9,
    // four samples are free, so a 5-sample block is refused whole and counted.
    if (block.size() > capacity - static_cast<std::size_t>(written - read)) {
        m_lostBlocks.fetch_add(1, std::memory_order_relaxed);
        m_lostSamples.fetch_add(block.size(), std::memory_order_relaxed);
        return false;
    }
    // With capacity 8 and written 13, start is 5; a 4-sample block puts 3 samples at 5..7 and the
    // fourth at index 0.
    const std::size_t start = static_cast<std::size_t>(written % capacity);
    const std::size_t firstPart = std::min(block.size(), capacity - start);
    std::copy_n(block.begin(), firstPart, m_samples.begin() + static_cast<std::ptrdiff_t>(start));
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(firstPart), block.end(), m_samples.begin());
    // This store comes after both copies, so the consumer never sees a sample before it is in
    // place.
    m_written.store(written + block.size(), std::memory_order_release);
    return true;
}

SampleRing::Readable SampleRing::readable() const
{
    const std::uint64_t written = m_written.load(std::memory_order_acquire);
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    const std::size_t capacity = m_samples.size();
    const auto available = static_cast<std::size_t>(written - read);
    const std::size_t start = static_cast<std::size_t>(read % capacity);
    const std::size_t firstPart = std::min(available, capacity - start);
    return {{m_samples.data() + start, firstPart}, {m_samples.data(), available - firstPart}};
}

void SampleRing::consume(std::size_t count)
{
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    // Only the consumer stores m_read, so a plain load and store are enough; the release hands the
    // freed space back to push.
    m_read.store(read + count, std::memory_order_release);
}

} // namespace corvandle::audio
