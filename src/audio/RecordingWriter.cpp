#include "audio/RecordingWriter.h"

#include "audio/M4aExporter.h"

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

std::unique_ptr<RecordingWriter> RecordingWriter::start(std::unique_ptr<AudioSink> raw, std::size_t ringSamples,
                                                        std::optional<LiveM4a> live)
{
    std::unique_ptr<RecordingWriter> writer(new RecordingWriter(std::move(raw), ringSamples, std::move(live)));
    try {
        writer->m_thread = std::thread(&RecordingWriter::run, writer.get());
    } catch (const std::system_error&) {
        return nullptr;
    }
    return writer;
}

RecordingWriter::RecordingWriter(std::unique_ptr<AudioSink> raw, std::size_t ringSamples,
                                 std::optional<LiveM4a> live)
    : m_ring(std::make_shared<SampleRing>(ringSamples))
    , m_raw(std::move(raw))
    , m_live(std::move(live))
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

RecordingWriter::Outcome RecordingWriter::finish()
{
    {
        std::lock_guard guard(m_control);
        if (m_finished)
            return m_outcome;
        m_finished = true;
        m_finishRequested = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    m_outcome.liveM4aComplete = m_liveM4aComplete;
    m_outcome.liveM4aSamples = m_liveM4aComplete ? m_encodedSamples : 0;
    return m_outcome;
}

void RecordingWriter::run()
{
    if (m_live) {
        // Opened here rather than by the caller: creating the file and writing
        // its header is disk work too.
        if (auto encoder = M4aStreamEncoder::create(m_live->target, m_live->sampleRate))
            m_encoder = std::move(*encoder);
        else
            m_liveM4aFailed.store(true, std::memory_order_relaxed);
    }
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
    if (m_encoder) {
        m_liveM4aComplete = m_encoder->finish().hasValue();
        m_encoder.reset();
        if (!m_liveM4aComplete)
            m_liveM4aFailed.store(true, std::memory_order_relaxed);
    }
}

void RecordingWriter::writeWaiting()
{
    const SampleRing::Readable waiting = m_ring->readable();
    if (waiting.size() == 0)
        return;
    for (const std::span<const float> piece : {waiting.first, waiting.second}) {
        if (piece.empty())
            continue;
        // A write that failed may have left part of its samples behind; nothing
        // after it is written, so the file stays a whole prefix of the recording.
        if (m_raw && !rawWriteFailed() && !m_raw->write(piece.data(), piece.size()))
            m_rawWriteFailed.store(true, std::memory_order_relaxed);
        // The raw file first: it is the copy that must survive.
        if (m_encoder) {
            if (m_encoder->write(piece)) {
                m_encodedSamples += piece.size();
            } else {
                m_encoder.reset(); // removes the partial M4A; the stop exports the raw file instead
                m_liveM4aFailed.store(true, std::memory_order_relaxed);
            }
        }
    }
    m_ring->consume(waiting.size());
}

} // namespace corvandle::audio
