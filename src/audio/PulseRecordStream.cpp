#include "audio/PulseRecordStream.h"

#include <utility>

namespace corvandle::audio {

Expected<std::unique_ptr<PulseRecordStream>, PulseError>
PulseRecordStream::start(const std::string& server, const char* clientName, const char* streamName,
                         const std::string& sourceName, const pa_sample_spec& spec, const pa_channel_map& map,
                         std::uint32_t fragmentBytes, Consumer consume, FailureHandler failed,
                         std::chrono::milliseconds timeout)
{
    auto connection = PulseConnection::connect(clientName, server, timeout);
    if (!connection)
        return unexpected(connection.error());
    std::unique_ptr<PulseRecordStream> stream(
        new PulseRecordStream(std::move(*connection), std::move(consume), std::move(failed)));

    PulseConnection& pulse = *stream->m_connection;
    PulseConnection::Lock lock(pulse);
    stream->m_stream = pa_stream_new(pulse.context(), streamName, &spec, &map);
    if (!stream->m_stream)
        return unexpected(pulse.lastError());
    pa_stream_set_state_callback(stream->m_stream, &PulseRecordStream::onState, stream.get());
    pa_stream_set_read_callback(stream->m_stream, &PulseRecordStream::onRead, stream.get());

    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = fragmentBytes;
    if (pa_stream_connect_record(stream->m_stream, sourceName.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
        return unexpected(pulse.lastError());
    pa_stream* raw = stream->m_stream;
    const bool ready = pulse.waitLocked(
        [raw] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(raw)) || pa_stream_get_state(raw) == PA_STREAM_READY; },
        timeout);
    if (!ready)
        return unexpected(PulseError{pa_strerror(PA_ERR_TIMEOUT)});
    if (pa_stream_get_state(raw) != PA_STREAM_READY)
        return unexpected(pulse.lastError());
    const char* device = pa_stream_get_device_name(raw);
    if (!device || sourceName != device)
        return unexpected(PulseError{"the sound server records from " + std::string(device ? device : "another source") +
                                     " instead of " + sourceName});
    stream->m_running = true;
    return stream;
}

PulseRecordStream::PulseRecordStream(std::unique_ptr<PulseConnection> connection, Consumer consume,
                                     FailureHandler failed)
    : m_connection(std::move(connection))
    , m_consume(std::move(consume))
    , m_failed(std::move(failed))
{
}

PulseRecordStream::~PulseRecordStream()
{
    if (m_stream) {
        PulseConnection::Lock lock(*m_connection);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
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
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        self->m_consume(data, bytes);
        pa_stream_drop(stream);
    }
}

} // namespace corvandle::audio
