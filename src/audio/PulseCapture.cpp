/*
 * Opens PulseAudio record streams and feeds their fragments to the mixing path. openMicrophone
 * only looks up a source and remembers its name and format, so startMicrophone needs it first;
 * startSystemAudioTap finds the default sink's monitor itself. Lookups use a short-lived
 * PulseConnection closed before returning, while each started PulseRecordStream is held until its
 * stop or destruction. Stream callbacks hold the MicrophoneChunker or SystemAudioStream through
 * shared pointers, and failures of a running stream reach the mixer through reportStreamFailure.
 */
#include "audio/PulseCapture.h"

#include "audio/MicrophoneChunker.h"
#include "audio/PulseConnection.h"
#include "audio/PulseRecordStream.h"
#include "audio/RealtimeMixerState.h"
#include "audio/SystemAudioStream.h"

#include <chrono>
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

// A stream's fragments (holes included) and the server's timing of it, handed
// on its own thread to what places them (MicrophoneChunker, SystemAudioStream).
template <class Target>
PulseRecordStream::Consumer fragmentsTo(std::shared_ptr<Target> target, std::size_t frameBytes)
{
    // A null data pointer marks a hole. Bytes become frames by the frame size, e.g. 16384 bytes of
    // stereo float32 are 2048 frames. The arrival time is taken here, on the stream's thread, and
    // the captured shared pointer keeps the target alive while the stream holds the consumer.
    return [target, frameBytes](const void* data, std::size_t bytes) {
        if (data)
            target->consume(static_cast<const float*>(data), bytes / frameBytes,
                            std::chrono::steady_clock::now());
        else
            target->skip(bytes / frameBytes);
    };
}

template <class Target> PulseRecordStream::TimingConsumer timingTo(std::shared_ptr<Target> target)
{
    return [target](double position, std::chrono::steady_clock::time_point captured) {
        target->captured(position, captured);
    };
}

// The reported map is kept only when valid and of the asked channel count (the tap may have fallen
// back to 2). Otherwise PulseAudio's standard map for that count is used, and init_extend builds
// one for a count without a standard map instead of failing.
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
    // Cleared first so any failed lookup leaves no source, and a later startMicrophone then fails
    // with no-entity.
    m_microphoneSource.reset();
    // This connection serves only the lookups and closes on return; the record stream opens its
    // own.
    auto connection = PulseConnection::connect(kClientName, m_server, m_timeout);
    if (!connection)
        return {};
    PulseConnection& pulse = **connection;

    std::optional<PulseSourceInfo> source;
    if (deviceID) {
        // A chosen id that now names a monitor (ids are reused once a device
        // goes) is no microphone either: it goes the way of a vanished device.
        auto chosen = pulse.sourceByIndex(*deviceID, m_timeout);
        if (chosen && !chosen->isMonitor())
            source = std::move(*chosen);
    }
    // A chosen device that is gone or a monitor falls back to the server's default source. No
    // default name, or a monitor as default, gives an empty format.
    if (!source) {
        auto server = pulse.serverInfo(m_timeout);
        if (!server || server->defaultSourceName.empty())
            return {};
        auto fallback = pulse.sourceByName(server->defaultSourceName, m_timeout);
        if (!fallback || fallback->isMonitor())
            return {};
        source = std::move(*fallback);
    }
    // A spec PulseAudio rejects, such as zero channels, is not opened.
    if (!pa_sample_spec_valid(&source->sampleSpec))
        return {};

    m_microphoneSource = OpenedSource{source->name, source->sampleSpec, source->channelMap};
    return {static_cast<double>(source->sampleSpec.rate), source->sampleSpec.channels};
}

Expected<void, PlatformError> PulseCapture::startMicrophone(std::shared_ptr<RealtimeMixerState> mixer,
                                                            bool captureMicrophone)
{
    // Any running microphone stream is stopped first, so a failed start leaves none running.
    stopMicrophone();
    if (!m_microphoneSource)
        return unexpected(platformError(PulseError{pa_strerror(PA_ERR_NOENTITY)}));
    if (!mixer)
        return unexpected(platformError(PulseError{pa_strerror(PA_ERR_INVALID)}));

    pa_sample_spec spec = m_microphoneSource->sampleSpec;
    // Native rate and channels, but float32 in native byte order, so the consumer can read
    // fragments as float arrays.
    spec.format = PA_SAMPLE_FLOAT32NE;
    const pa_channel_map map = channelMapFor(m_microphoneSource->channelMap, spec.channels);
    auto chunker = std::make_shared<MicrophoneChunker>(mixer, spec.channels, captureMicrophone,
                                                       static_cast<double>(spec.rate), true);
    const std::size_t frameBytes = pa_frame_size(&spec);
    // The requested fragment size is one chunker buffer, e.g. 2048 × 8 = 16384 bytes for stereo
    // float32. The failure callback keeps its own mixer pointer.
    auto stream = PulseRecordStream::start(
        m_server, kClientName, kMicrophoneStreamName, m_microphoneSource->name, spec, map,
        static_cast<std::uint32_t>(MicrophoneChunker::kBufferFrames * frameBytes),
        fragmentsTo(chunker, frameBytes), timingTo(chunker),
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
    // The rate must be finite and within 1 to PA_RATE_MAX for lround below to give a usable rate;
    // otherwise nothing starts.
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
        // A sink reporting zero channels keeps the stereo fallback, and its map is replaced unless
        // valid for 2 channels.
        if (sink->sampleSpec.channels != 0)
            spec.channels = sink->sampleSpec.channels;
        reportedMap = sink->channelMap;
    }
    // The tap is asked for at the microphone's rate whatever the sink's own rate:
    // the server resamples continuously, which is cleaner than the mixer's
    // per-block interpolation, and the step then stays within its threshold.
    spec.rate = static_cast<std::uint32_t>(std::lround(microphoneSampleRate));
    // Rounded rate, e.g. 47999.6 Hz is asked as 48000. A channel count beyond what PulseAudio
    // allows is rejected here.
    if (!pa_sample_spec_valid(&spec))
        return false;

    // 10 ms at 48000 Hz stereo float32 is 480 frames, 3840 bytes: the frame count goes to
    // SystemAudioStream, the byte count to the stream.
    const std::size_t fragmentBytes = pa_usec_to_bytes(kTapFragment, &spec);
    const std::size_t frameBytes = pa_frame_size(&spec);
    auto tap = std::make_shared<SystemAudioStream>(mixer, spec.channels, static_cast<double>(spec.rate),
                                                   microphoneSampleRate, fragmentBytes / frameBytes);
    auto stream = PulseRecordStream::start(
        m_server, kClientName, kSystemAudioStreamName, monitor, spec,
        channelMapFor(reportedMap, spec.channels), static_cast<std::uint32_t>(fragmentBytes),
        fragmentsTo(tap, frameBytes), timingTo(tap),
        [mixer] { mixer->reportStreamFailure(CaptureStream::systemAudio); }, m_timeout);
    // Unlike the microphone, a failed tap gives no reason, only false.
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
