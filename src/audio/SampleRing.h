#pragma once

// A fixed-size queue of samples between exactly one producer thread and one
// consumer thread, without locks: neither side ever waits for the other.
//
// The recording's mixer puts whole mixed buffers in (on an audio thread, under
// its own lock, which also keeps any two producers apart); the writer thread
// takes samples out. A buffer that does not fit is not put in at all and is
// counted as lost: the ring never holds part of a buffer.
//
// Memory order: the producer publishes its samples with a release store of the
// write count, which the consumer reads with acquire before it reads them; the
// consumer frees space with a release store of the read count, which the
// producer reads with acquire before it reuses that space.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvandle::audio {

class SampleRing {
public:
    // `capacity` samples, allocated once here.
    explicit SampleRing(std::size_t capacity);
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    std::size_t capacity() const { return m_samples.size(); }

    // --- producer ------------------------------------------------------------
    // Copies the whole block in; false (and one more lost block) when it does
    // not fit. Never waits, never allocates.
    bool push(std::span<const float> block);

    // --- consumer ------------------------------------------------------------
    // The oldest samples waiting, in at most two pieces (the second when they
    // wrap around the end). They stay valid and unchanged until consume().
    struct Readable {
        std::span<const float> first;
        std::span<const float> second;
        std::size_t size() const { return first.size() + second.size(); }
    };
    Readable readable() const;
    // Frees the oldest `count` samples (at most readable().size()).
    void consume(std::size_t count);

    // --- any thread ----------------------------------------------------------
    std::uint64_t lostBlocks() const { return m_lostBlocks.load(std::memory_order_relaxed); }
    std::uint64_t lostSamples() const { return m_lostSamples.load(std::memory_order_relaxed); }

private:
    std::vector<float> m_samples;
    // Running totals; the positions in m_samples are these modulo the capacity.
    alignas(64) std::atomic<std::uint64_t> m_written{0}; // stored by the producer only
    alignas(64) std::atomic<std::uint64_t> m_read{0};    // stored by the consumer only
    alignas(64) std::atomic<std::uint64_t> m_lostBlocks{0};
    std::atomic<std::uint64_t> m_lostSamples{0};
};

} // namespace corvandle::audio
