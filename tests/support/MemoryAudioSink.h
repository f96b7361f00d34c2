#pragma once

// An AudioSink that keeps everything in memory, for tests of whatever writes
// recordings. Safe to inspect from the test thread while an audio thread
// writes; can be told to fail its writes.

#include "audio/AudioSink.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace corvandle::test {

class MemoryAudioSink final : public audio::AudioSink {
public:
    // What the sink saw; outlives the sink so a test can look after the mixer
    // has closed (destroyed) it.
    struct Record {
        mutable std::mutex lock;
        std::vector<float> samples;
        std::size_t writeCalls = 0;
        std::atomic<bool> failWrites{false};
        std::atomic<bool> destroyed{false};

        std::vector<float> snapshot() const
        {
            std::lock_guard guard(lock);
            return samples;
        }
        std::size_t sampleCount() const
        {
            std::lock_guard guard(lock);
            return samples.size();
        }
    };

    explicit MemoryAudioSink(std::shared_ptr<Record> record = std::make_shared<Record>())
        : m_record(std::move(record))
    {
    }
    ~MemoryAudioSink() override { m_record->destroyed = true; }

    const std::shared_ptr<Record>& record() const { return m_record; }

    bool write(const float* samples, std::size_t count) override
    {
        std::lock_guard guard(m_record->lock);
        ++m_record->writeCalls;
        if (m_record->failWrites)
            return false;
        m_record->samples.insert(m_record->samples.end(), samples, samples + count);
        return true;
    }

private:
    std::shared_ptr<Record> m_record;
};

} // namespace corvandle::test
