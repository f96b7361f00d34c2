#include "audio/PulseRecordStream.h"

#include <sys/time.h>
#include <time.h>

#include <utility>

namespace corvandle::audio {

Expected<std::unique_ptr<PulseRecordStream>, PulseError>
PulseRecordStream::start(const std::string& server, const char* clientName, const char* streamName,
                         const std::string& sourceName, const pa_sample_spec& spec, const pa_channel_map& map,
                         std::uint32_t fragmentBytes, Consumer consume, TimingConsumer timing,
                         FailureHandler failed, std::chrono::milliseconds timeout)
{
    auto connection = PulseConnection::connect(clientName, server, timeout);
    if (!connection)
        return unexpected(connection.error());
    std::unique_ptr<PulseRecordStream> stream(new PulseRecordStream(
        std::move(*connection), std::move(consume), std::move(timing), std::move(failed)));

    PulseConnection& pulse = *stream->m_connection;
    PulseConnection::Lock lock(pulse);
    stream->m_stream = pa_stream_new(pulse.context(), streamName, &spec, &map);
    if (!stream->m_stream)
        return unexpected(pulse.lastError());
    pa_stream_set_state_callback(stream->m_stream, &PulseRecordStream::onState, stream.get());
    pa_stream_set_read_callback(stream->m_stream, &PulseRecordStream::onRead, stream.get());
    pa_stream_set_latency_update_callback(stream->m_stream, &PulseRecordStream::onTiming, stream.get());
    stream->m_frameBytes = pa_frame_size(&spec);
    stream->m_rate = static_cast<double>(spec.rate);

    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = fragmentBytes;
    if (pa_stream_connect_record(stream->m_stream, sourceName.c_str(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY) < 0)
        return unexpected(pulse.lastError());
    pa_stream* raw = stream->m_stream;
    const bool ready = pulse.waitLocked(
        [raw] {
            return !PA_STREAM_IS_GOOD(pa_stream_get_state(raw)) ||
                   pa_stream_get_state(raw) == PA_STREAM_READY;
        },
        timeout);
    if (!ready)
        return unexpected(PulseError{pa_strerror(PA_ERR_TIMEOUT)});
    if (pa_stream_get_state(raw) != PA_STREAM_READY)
        return unexpected(pulse.lastError());
    const char* device = pa_stream_get_device_name(raw);
    if (!device || sourceName != device)
        return unexpected(PulseError{"the sound server records from " +
                                     std::string(device ? device : "another source") + " instead of " +
                                     sourceName});
    stream->m_running = true;
    return stream;
}

PulseRecordStream::PulseRecordStream(std::unique_ptr<PulseConnection> connection, Consumer consume,
                                     TimingConsumer timing, FailureHandler failed)
    : m_connection(std::move(connection))
    , m_consume(std::move(consume))
    , m_timing(std::move(timing))
    , m_failed(std::move(failed))
{
}

PulseRecordStream::~PulseRecordStream()
{
    if (m_stream) {
        PulseConnection::Lock lock(*m_connection);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        if (m_timingRequest) {
            pa_operation_cancel(m_timingRequest);
            pa_operation_unref(m_timingRequest);
            m_timingRequest = nullptr;
        }
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    m_connection.reset(); // joins the loop thread
}

// On the loop thread, with the loop locked (as is every write of m_running).
void PulseRecordStream::onState(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<PulseRecordStream*>(userdata);
    self->m_connection->signal();
    if (self->m_running && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        self->m_running = false;
        self->m_failed();
    }
}

void PulseRecordStream::onRead(pa_stream* stream, std::size_t, void* userdata)
{
    auto* self = static_cast<PulseRecordStream*>(userdata);
    self->requestTiming(std::chrono::steady_clock::now());
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        self->m_consume(data, bytes);
        pa_stream_drop(stream);
        self->m_consumedFrames += bytes / self->m_frameBytes;
    }
}

void PulseRecordStream::requestTiming(std::chrono::steady_clock::time_point now)
{
    if (!m_timing || !m_running)
        return;
    if (m_timingRequest) {
        if (pa_operation_get_state(m_timingRequest) == PA_OPERATION_RUNNING)
            return;
        pa_operation_unref(m_timingRequest);
        m_timingRequest = nullptr;
    }
    if (now - m_lastTimingRequest <
        (m_timingRequests < kFirstTimingRequests ? kFirstTimingInterval : kTimingInterval))
        return;
    ++m_timingRequests;
    m_lastTimingRequest = now;
    m_timingRequest = pa_stream_update_timing_info(m_stream, nullptr, nullptr);
}

// The timing info says that the frame at the server's write index was
// captured the source's latency before the server's time stamp (for a
// monitor: played the sink's latency after it), as pa_stream_get_time()
// reckons it. Frames the server passed over without a hole put its read
// index ahead of this stream's own count; the position is in that count.
void PulseRecordStream::onTiming(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<PulseRecordStream*>(userdata);
    const pa_timing_info* info = pa_stream_get_timing_info(stream);
    // Before the stream has delivered, the server's counters are not running
    // yet (PipeWire answers as if its first frame had been captured long ago).
    if (!self->m_timing || !info || info->write_index_corrupt || info->read_index_corrupt ||
        info->write_index <= 0 || self->m_consumedFrames == 0 || pa_stream_is_suspended(stream) == 1)
        return;
    const double frameBytes = static_cast<double>(self->m_frameBytes);
    const double serverAhead =
        static_cast<double>(info->read_index) / frameBytes - static_cast<double>(self->m_consumedFrames);
    const double latency =
        (static_cast<double>(info->source_usec) - static_cast<double>(info->sink_usec)) / PA_USEC_PER_SEC;
    const double position =
        static_cast<double>(info->write_index) / frameBytes + latency * self->m_rate - serverAhead;

    // The time stamp is on the real-time clock: carried over to the steady
    // clock by their difference now.
    timespec realNow{};
    clock_gettime(CLOCK_REALTIME, &realNow);
    const auto steadyNow = std::chrono::steady_clock::now();
    const double stampAgo = static_cast<double>(realNow.tv_sec - info->timestamp.tv_sec) +
                            static_cast<double>(realNow.tv_nsec / 1000 - info->timestamp.tv_usec) / 1e6;
    // A stamp from the future, or from long ago, is a clock that was set
    // meanwhile: such an answer says nothing.
    if (stampAgo < -0.01 || stampAgo > 10.0)
        return;
    const auto captured = steadyNow - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(stampAgo));
    self->m_timing(position, captured);
}

} // namespace corvandle::audio
