#include "audio/PulseCapture.h"

#include "audio/MicrophoneChunker.h"
#include "audio/PulseConnection.h"
#include "audio/RealtimeMixerState.h"

#include <cmath>
#include <functional>
#include <utility>

namespace corvandle::audio {

namespace {

// A sink that reports no channels is tapped as stereo.
constexpr std::uint8_t kFallbackTapChannels = 2;
// Small fragments keep the system audio close behind the microphone; without
// a fragment size the server hands out fragments of about two seconds.
constexpr pa_usec_t kTapFragment = 10 * PA_USEC_PER_MSEC;

pa_channel_map channelMapFor(const pa_channel_map& reported, std::uint8_t channels)
{
    if (pa_channel_map_valid(&reported) && reported.channels == channels)
        return reported;
    pa_channel_map map;
    if (!pa_channel_map_init_auto(&map, channels, PA_CHANNEL_MAP_DEFAULT))
        pa_channel_map_init_extend(&map, channels, PA_CHANNEL_MAP_DEFAULT);
    return map;
}

} // namespace

// One record stream with its own connection and loop thread. `consume` runs on
// that thread for every fragment with data (holes are skipped); `failed` runs
// there once if the stream ends after it was ready (the device went away, the
// server ended or killed it), and must not wait. Destruction disconnects the
// stream and joins the thread: no callback runs afterwards.
class PulseRecordStream {
public:
    using Consumer = std::function<void(const void* data, std::size_t bytes)>;
    using FailureHandler = std::function<void()>;

    static Expected<std::unique_ptr<PulseRecordStream>, PulseError>
    start(const std::string& server, const char* streamName, const std::string& sourceName, const pa_sample_spec& spec,
          const pa_channel_map& map, std::uint32_t fragmentBytes, Consumer consume, FailureHandler failed,
          std::chrono::milliseconds timeout)
    {
        auto connection = PulseConnection::connect(PulseCapture::kClientName, server, timeout);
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
        const bool ready =
            pulse.waitLocked([raw] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(raw)) ||
                                            pa_stream_get_state(raw) == PA_STREAM_READY; },
                             timeout);
        if (!ready)
            return unexpected(PulseError{pa_strerror(PA_ERR_TIMEOUT)});
        if (pa_stream_get_state(raw) != PA_STREAM_READY)
            return unexpected(pulse.lastError());
        stream->m_running = true;
        return stream;
    }

    ~PulseRecordStream()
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

    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

private:
    PulseRecordStream(std::unique_ptr<PulseConnection> connection, Consumer consume, FailureHandler failed)
        : m_connection(std::move(connection))
        , m_consume(std::move(consume))
        , m_failed(std::move(failed))
    {
    }

    // On the loop thread, with the loop locked (as is every write of m_running).
    static void onState(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        self->m_connection->signal();
        if (self->m_running && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            self->m_running = false;
            self->m_failed();
        }
    }

    static void onRead(pa_stream* stream, std::size_t, void* userdata)
    {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            if (data)
                self->m_consume(data, bytes);
            pa_stream_drop(stream);
        }
    }

    std::unique_ptr<PulseConnection> m_connection;
    Consumer m_consume;
    FailureHandler m_failed;
    pa_stream* m_stream = nullptr;
    bool m_running = false; // ready and not yet failed; guarded by the loop lock
};

PulseCapture::PulseCapture(std::string server, std::chrono::milliseconds serverTimeout)
    : m_server(std::move(server))
    , m_timeout(serverTimeout)
{
}

PulseCapture::~PulseCapture()
{
    stopMicrophone();
    stopSystemAudioTap();
}

MicrophoneAuthorization PulseCapture::microphoneAuthorization()
{
    return MicrophoneAuthorization::authorized;
}

QCoro::Task<bool> PulseCapture::requestMicrophoneAccess()
{
    co_return true;
}

MicrophoneFormat PulseCapture::openMicrophone(std::optional<AudioDeviceID> deviceID)
{
    m_microphoneSource.reset();
    auto connection = PulseConnection::connect(kClientName, m_server, m_timeout);
    if (!connection)
        return {};
    PulseConnection& pulse = **connection;

    std::optional<PulseSourceInfo> source;
    if (deviceID) {
        if (auto chosen = pulse.sourceByIndex(*deviceID, m_timeout))
            source = std::move(*chosen);
    }
    if (!source) {
        auto server = pulse.serverInfo(m_timeout);
        if (!server || server->defaultSourceName.empty())
            return {};
        auto fallback = pulse.sourceByName(server->defaultSourceName, m_timeout);
        if (!fallback || fallback->isMonitor())
            return {};
        source = std::move(*fallback);
    }
    if (!pa_sample_spec_valid(&source->sampleSpec))
        return {};

    m_microphoneSource = OpenedSource{source->name, source->sampleSpec, source->channelMap};
    return {static_cast<double>(source->sampleSpec.rate), source->sampleSpec.channels};
}

Expected<void, PlatformError> PulseCapture::startMicrophone(std::shared_ptr<RealtimeMixerState> mixer,
                                                            bool captureMicrophone)
{
    stopMicrophone();
    if (!m_microphoneSource)
        return unexpected(platformError(PulseError{pa_strerror(PA_ERR_NOENTITY)}));
    if (!mixer)
        return unexpected(platformError(PulseError{pa_strerror(PA_ERR_INVALID)}));

    pa_sample_spec spec = m_microphoneSource->sampleSpec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    const pa_channel_map map = channelMapFor(m_microphoneSource->channelMap, spec.channels);
    auto chunker = std::make_shared<MicrophoneChunker>(mixer, spec.channels, captureMicrophone);
    const std::size_t frameBytes = pa_frame_size(&spec);
    auto stream = PulseRecordStream::start(
        m_server, kMicrophoneStreamName, m_microphoneSource->name, spec, map,
        static_cast<std::uint32_t>(MicrophoneChunker::kBufferFrames * frameBytes),
        [chunker, frameBytes](const void* data, std::size_t bytes) {
            chunker->consume(static_cast<const float*>(data), bytes / frameBytes);
        },
        [mixer] { mixer->reportStreamFailure(CaptureStream::microphone); }, m_timeout);
    if (!stream)
        return unexpected(platformError(stream.error()));
    m_microphone = std::move(*stream);
    return {};
}

void PulseCapture::stopMicrophone()
{
    m_microphone.reset();
}

bool PulseCapture::startSystemAudioTap(std::shared_ptr<RealtimeMixerState> mixer, double microphoneSampleRate)
{
    stopSystemAudioTap();
    if (!mixer || !std::isfinite(microphoneSampleRate) || microphoneSampleRate < 1.0 ||
        microphoneSampleRate > PA_RATE_MAX)
        return false;

    std::string monitor;
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 0, kFallbackTapChannels};
    pa_channel_map reportedMap{};
    {
        auto connection = PulseConnection::connect(kClientName, m_server, m_timeout);
        if (!connection)
            return false;
        auto sink = (*connection)->defaultSink(m_timeout);
        if (!sink || sink->monitorSourceName.empty())
            return false;
        monitor = sink->monitorSourceName;
        if (sink->sampleSpec.channels != 0)
            spec.channels = sink->sampleSpec.channels;
        reportedMap = sink->channelMap;
    }
    // The tap is asked for at the microphone's rate whatever the sink's own rate:
    // the server resamples continuously, which is cleaner than the mixer's
    // per-block interpolation, and the step then stays within its threshold.
    spec.rate = static_cast<std::uint32_t>(std::lround(microphoneSampleRate));
    if (!pa_sample_spec_valid(&spec))
        return false;

    auto context = std::make_shared<SystemAudioContext>();
    context->format = {false, spec.channels, static_cast<double>(spec.rate) / microphoneSampleRate};
    const std::size_t fragmentBytes = pa_usec_to_bytes(kTapFragment, &spec);
    // Room for a few fragments, so steady cycles never allocate.
    context->mono.reserve(fragmentBytes);
    context->resampled.reserve(fragmentBytes);
    const std::uint32_t channels = spec.channels;
    auto stream = PulseRecordStream::start(
        m_server, kSystemAudioStreamName, monitor, spec, channelMapFor(reportedMap, spec.channels),
        static_cast<std::uint32_t>(fragmentBytes),
        [mixer, context, channels](const void* data, std::size_t bytes) {
            const SystemAudioBuffer buffer{static_cast<const float*>(data), static_cast<std::uint32_t>(bytes),
                                           channels};
            mixer->processSystemAudioBuffer({&buffer, 1}, *context);
        },
        [mixer] { mixer->reportStreamFailure(CaptureStream::systemAudio); }, m_timeout);
    if (!stream)
        return false;
    m_systemAudio = std::move(*stream);
    return true;
}

void PulseCapture::stopSystemAudioTap()
{
    m_systemAudio.reset();
}

} // namespace corvandle::audio
