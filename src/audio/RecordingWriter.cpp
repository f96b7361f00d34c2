#include "audio/RecordingWriter.h"

#include <system_error>

namespace corvandle::audio {

namespace {

// The mixer's end of the ring.
class RingInput final : public AudioSink {
public:
    explicit RingInput(std::shared_ptr<SampleRing> ring) : m_ring(std::move(ring)) {}
    bool write(const float* samples, std::size_t count) override { return m_ring->push({samples, count}); }

private:
    std::shared_ptr<SampleRing> m_ring;
};

} // namespace

std::unique_ptr<RecordingWriter> RecordingWriter::start(std::unique_ptr<AudioSink> raw, std::size_t ringSamples)
{
    std::unique_ptr<RecordingWriter> writer(new RecordingWriter(std::move(raw), ringSamples));
    try {
        writer->m_thread = std::thread(&RecordingWriter::run, writer.get());
    } catch (const std::system_error&) {
        return nullptr;
    }
    return writer;
}

RecordingWriter::RecordingWriter(std::unique_ptr<AudioSink> raw, std::size_t ringSamples)
    : m_ring(std::make_shared<SampleRing>(ringSamples))
    , m_raw(std::move(raw))
{
}

RecordingWriter::~RecordingWriter()
{
    finish();
}

std::unique_ptr<AudioSink> RecordingWriter::takeInput()
{
    return std::make_unique<RingInput>(m_ring);
}

void RecordingWriter::finish()
{
    {
        std::lock_guard guard(m_control);
        if (m_finished)
            return;
        m_finished = true;
        m_finishRequested = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void RecordingWriter::run()
{
    std::unique_lock lock(m_control);
    while (!m_finishRequested) {
        lock.unlock();
        writeWaiting();
        lock.lock();
        m_wake.wait_for(lock, kWriteInterval, [this] { return m_finishRequested; });
    }
    lock.unlock();
    writeWaiting();
    m_raw.reset(); // closes the raw file: its header is final
}

void RecordingWriter::writeWaiting()
{
    const SampleRing::Readable waiting = m_ring->readable();
    if (waiting.size() == 0)
        return;
    for (const std::span<const float> piece : {waiting.first, waiting.second}) {
        if (piece.empty() || !m_raw || rawWriteFailed())
            continue;
        // A write that failed may have left part of its samples behind; nothing
        // after it is written, so the file stays a whole prefix of the recording.
        if (!m_raw->write(piece.data(), piece.size()))
            m_rawWriteFailed.store(true, std::memory_order_relaxed);
    }
    m_ring->consume(waiting.size());
}

} // namespace corvandle::audio
