/*
 * Turns audio into an AAC-LC mono M4A through FFmpeg along one path: a source file is opened by
 * openDecoder and read frame by frame by decodeAll, or the recorder hands in float samples
 * directly; either way the samples reach Encoder::push, pass through a resampler unless they are
 * already mono float at the output rate, gather in a FIFO, leave it in encoder-sized frames and go
 * to the muxer. The muxer writes only through OutputFile's own AVIOContext callbacks into a
 * descriptor that OutputFile opened. An Encoder must be opened first, then pushed to any number of
 * times, then finished once; only a successful finish commits the file, and every other way out
 * removes it. audioDurationSeconds reuses the same decoding loop just to count samples.
 */
#include "audio/M4aExporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <array>
#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvandle::audio {

namespace {

// FFmpeg writes its own diagnostics to stderr by default; the program keeps no
// log of its own, so they are switched off once for the whole process.
void silenceFfmpegLogging()
{
    // call_once keeps the level set exactly once even when exports on different files start on
    // different threads at the same moment.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Builds a diagnostic of the form "step: FFmpeg's text for the code", for instance "open input: No
// such file or directory".
QString describe(const char* step, int code)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(text.data()));
}

struct InputCloser {
    // avformat_close_input also releases the input's own I/O context, which the output side
    // deliberately does not do.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// The output's AVIOContext belongs to its OutputFile, not to the muxer.
struct OutputCloser {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoFreer {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFreer>;

// An opened audio input with its decoder.
struct Decoder {
    // Owns the demuxer; it is reset right after a successful open so that every later early return
    // closes the input.
    InputPtr format;
    CodecContextPtr codec;
    // Stays negative until av_find_best_stream has picked the audio stream; decodeAll discards the
    // packets of every other stream.
    int streamIndex = -1;
};

// Each step's failure returns a described error, and the partly built Decoder releases whatever it
// already holds. A stream reporting a zero sample rate or no channels is refused here, which is
// what lets callers divide by the sample rate later on.
Expected<Decoder, QString> openDecoder(const std::filesystem::path& file)
{
    Decoder decoder;
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input frees the context itself, so ownership passes to the Decoder
    // only after it succeeds.
    if (int rc = avformat_open_input(&format, file.c_str(), nullptr, nullptr); rc < 0)
        return unexpected(describe("open input", rc));
    decoder.format.reset(format);
    if (int rc = avformat_find_stream_info(format, nullptr); rc < 0)
        return unexpected(describe("read stream info", rc));
    const AVCodec* codec = nullptr;
    decoder.streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (decoder.streamIndex < 0 || !codec)
        return unexpected(QStringLiteral("no audio stream"));
    decoder.codec.reset(avcodec_alloc_context3(codec));
    if (!decoder.codec)
        return unexpected(QStringLiteral("allocate decoder"));
    if (int rc = avcodec_parameters_to_context(decoder.codec.get(), format->streams[decoder.streamIndex]->codecpar);
        rc < 0)
        return unexpected(describe("decoder parameters", rc));
    if (int rc = avcodec_open2(decoder.codec.get(), codec, nullptr); rc < 0)
        return unexpected(describe("open decoder", rc));
    if (decoder.codec->sample_rate <= 0 || decoder.codec->ch_layout.nb_channels <= 0)
        return unexpected(QStringLiteral("input has no sample rate or no channels"));
    return decoder;
}

// Feeds every decoded frame of the input to `consume` (which returns 0 or a
// negative FFmpeg error), then drains the decoder. A read error other than the
// end of the file fails: a capture that cannot be read whole is not handed on
// as if it were complete.
template <class Consume>
int decodeAll(Decoder& decoder, Consume&& consume)
{
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return AVERROR(ENOMEM);

    auto receiveFrames = [&]() -> int {
        for (;;) {
            // EAGAIN means the decoder wants another packet and EOF means it is fully drained;
            // neither of them is an error here.
            int rc = avcodec_receive_frame(decoder.codec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            rc = consume(*frame);
            // The frame is unreferenced after each consume call, so consume must not keep pointers
            // into its data.
            av_frame_unref(frame.get());
            if (rc < 0)
                return rc;
        }
    };

    for (;;) {
        int rc = av_read_frame(decoder.format.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return rc;
        if (packet->stream_index == decoder.streamIndex) {
            rc = avcodec_send_packet(decoder.codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (rc < 0)
                return rc;
            if (rc = receiveFrames(); rc < 0)
                return rc;
        } else {
            av_packet_unref(packet.get());
        }
    }
    // A null packet puts the decoder into draining mode, and the final receiveFrames collects the
    // frames it was still holding back.
    if (int rc = avcodec_send_packet(decoder.codec.get(), nullptr); rc < 0)
        return rc;
    return receiveFrames();
}

// The M4A being written: a file this code created itself (0600, O_EXCL, not
// through a link), written through an AVIOContext of our own so that FFmpeg
// never opens a path. Removed again unless commit() succeeded.
class OutputFile {
public:
    // The AVIOContext buffers writes of up to 64 KiB, so writePacket usually sees chunks of that
    // size.
    static constexpr int kBufferBytes = 64 * 1024;

    // Any failure after the open returns while the unique_ptr holds the file, so its destructor
    // closes the descriptor and unlinks the half-made file.
    static Expected<std::unique_ptr<OutputFile>, QString> create(const std::filesystem::path& target)
    {
        int fd;
        do {
            // O_EXCL makes an existing target fail with EEXIST and O_NOFOLLOW refuses a symbolic
            // link; the loop only retries opens that were interrupted by a signal.
            fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return unexpected(describe("create output", AVERROR(errno)));
        std::unique_ptr<OutputFile> file(new OutputFile(target, fd));
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            return unexpected(describe("inspect output", AVERROR(errno)));
        // The device and inode recorded here are what commit compares against to notice a replaced
        // file.
        file->m_device = info.st_dev;
        file->m_inode = info.st_ino;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
        if (!buffer)
            return unexpected(QStringLiteral("allocate output buffer"));
        // The write flag 1 and the file as the opaque pointer route every muxer write and seek to
        // the static callbacks below; the OutputFile object never moves, so that pointer stays
        // valid.
        file->m_io = avio_alloc_context(buffer, kBufferBytes, 1, file.get(), nullptr, &OutputFile::writePacket,
                                        &OutputFile::seek);
        if (!file->m_io) {
            av_free(buffer);
            return unexpected(QStringLiteral("allocate output context"));
        }
        return file;
    }

    ~OutputFile()
    {
        if (m_io) {
            // The context may have swapped in a buffer of its own, so the buffer is freed through
            // the context rather than through the local pointer given at creation.
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed)
            (void)::unlink(m_path.c_str()); // the caller reports the failure itself
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    AVIOContext* io() const { return m_io; }

    // Everything reached the file, the file is still the one at the target,
    // and it closed cleanly.
    Expected<void, QString> commit()
    {
        // The flush pushes the last buffered bytes through writePacket; any write error is then
        // found in m_io->error.
        avio_flush(m_io);
        if (m_io->error < 0)
            return unexpected(describe("write output", m_io->error));
        struct stat info {};
        // lstat looks at the path itself, so a rename or a symbolic link put in place meanwhile
        // shows up as another inode.
        if (::lstat(m_path.c_str(), &info) != 0 || info.st_dev != m_device || info.st_ino != m_inode)
            return unexpected(QStringLiteral("output removed or replaced while it was written"));
        const int fd = std::exchange(m_fd, -1);
        // Close errors are reported because some file systems report delayed write failures only
        // at close.
        if (::close(fd) != 0)
            return unexpected(describe("close output", AVERROR(errno)));
        m_committed = true;
        return {};
    }

private:
    OutputFile(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}

    // Loops until the whole chunk is written, resuming after short writes and after EINTR; a write
    // that returns zero is turned into EIO so the loop cannot spin.
    static int writePacket(void* opaque, uint8_t* buffer, int size)
    {
        auto* self = static_cast<OutputFile*>(opaque);
        int done = 0;
        while (done < size) {
            const ssize_t n = ::write(self->m_fd, buffer + done, static_cast<std::size_t>(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? AVERROR(errno) : AVERROR(EIO);
            done += static_cast<int>(n);
        }
        return done;
    }

    // The ipod muxer seeks back to patch sizes when it writes its trailer. AVSEEK_SIZE asks for
    // the file's size instead of a move, and AVSEEK_FORCE is removed because lseek takes only
    // SEEK_SET, SEEK_CUR or SEEK_END.
    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<OutputFile*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat info {};
            return ::fstat(self->m_fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
        }
        const off_t at = ::lseek(self->m_fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
    }

    std::filesystem::path m_path;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    AVIOContext* m_io = nullptr;
    bool m_committed = false;
};

// What the encoder is fed: a decoded file's frames or the recorder's own mono float.
struct InputFormat {
    // These defaults, mono packed float, describe the recorder's samples, so
    // M4aStreamEncoder::create sets only the rate.
    AVChannelLayout layout = AV_CHANNEL_LAYOUT_MONO;
    AVSampleFormat format = AV_SAMPLE_FMT_FLT;
    int rate = 0;
};

// A null list means the encoder takes any rate; otherwise the list ends at 0. A rate missing from
// it makes open encode at kFallbackSampleRate and resample.
bool encoderAcceptsRate(const AVCodec* encoder, int rate)
{
    if (!encoder->supported_samplerates)
        return true;
    for (const int* r = encoder->supported_samplerates; *r != 0; ++r) {
        if (*r == rate)
            return true;
    }
    return false;
}

} // namespace

// The encoding half: resampler -> FIFO of encoder-sized frames -> AAC -> muxer.
class M4aStreamEncoder::Encoder {
public:
    // The order matters: the global-header flag must be set before avcodec_open2, and the stream
    // parameters are copied after it so that they include the encoder's extradata. Any failure
    // leaves members that the Encoder's destructor releases, with OutputFile removing its file.
    Expected<void, QString> open(const std::filesystem::path& target, const InputFormat& input)
    {
        silenceFfmpegLogging();
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return unexpected(QStringLiteral("no AAC encoder"));
        if (input.rate <= 0 || input.layout.nb_channels <= 0)
            return unexpected(QStringLiteral("input has no sample rate or no channels"));
        const int rate = encoderAcceptsRate(aac, input.rate) ? input.rate : M4aExporter::kFallbackSampleRate;

        AVFormatContext* format = nullptr;
        if (int rc = avformat_alloc_output_context2(&format, nullptr, "ipod", nullptr); rc < 0 || !format)
            return unexpected(describe("create muxer", rc));
        m_format.reset(format);

        m_codec.reset(avcodec_alloc_context3(aac));
        if (!m_codec)
            return unexpected(QStringLiteral("allocate encoder"));
        // The encoder takes planar float, so the FIFO and every frame are planar with one plane.
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = rate;
        m_codec->bit_rate = M4aExporter::kBitRate;
        m_codec->profile = FF_PROFILE_AAC_LOW;
        // A time base of 1/rate lets the pts values count samples.
        m_codec->time_base = AVRational{1, rate};
        const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (int rc = av_channel_layout_copy(&m_codec->ch_layout, &mono); rc < 0)
            return unexpected(describe("channel layout", rc));
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int rc = avcodec_open2(m_codec.get(), aac, nullptr); rc < 0)
            return unexpected(describe("open encoder", rc));

        m_stream = avformat_new_stream(format, nullptr);
        if (!m_stream)
            return unexpected(QStringLiteral("create stream"));
        m_stream->time_base = m_codec->time_base;
        if (int rc = avcodec_parameters_from_context(m_stream->codecpar, m_codec.get()); rc < 0)
            return unexpected(describe("stream parameters", rc));

        // The recorder's own audio (mono float at a rate AAC takes) goes straight
        // into the FIFO; anything else is converted first.
        const bool direct = input.layout.nb_channels == 1 && input.rate == rate
            && (input.format == AV_SAMPLE_FMT_FLT || input.format == AV_SAMPLE_FMT_FLTP);
        if (!direct) {
            // FFmpeg 5.1 declares the layouts non-const although it only reads them.
            SwrContext* resampler = nullptr;
            if (int rc = swr_alloc_set_opts2(&resampler, &m_codec->ch_layout, AV_SAMPLE_FMT_FLTP, rate,
                                             const_cast<AVChannelLayout*>(&input.layout), input.format, input.rate,
                                             0, nullptr);
                rc < 0)
                return unexpected(describe("create resampler", rc));
            m_resampler.reset(resampler);
            if (int rc = swr_init(resampler); rc < 0)
                return unexpected(describe("open resampler", rc));
        }

        // The size is only a starting allocation; av_audio_fifo_write grows the FIFO whenever more
        // is written.
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, m_codec->frame_size * 8));
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_fifo || !m_frame || !m_packet)
            return unexpected(QStringLiteral("allocate buffers"));

        auto file = OutputFile::create(target);
        if (!file)
            return unexpected(file.error());
        m_file = std::move(*file);
        format->pb = m_file->io();
        // With this flag libavformat leaves the I/O context alone; OutputFile frees it.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        AVDictionary* options = nullptr;
        // The mov-family muxer takes this option as the file's major brand.
        av_dict_set(&options, "brand", "M4A ", 0);
        const int rc = avformat_write_header(format, &options);
        av_dict_free(&options);
        if (rc < 0)
            return unexpected(describe("write header", rc));
        return {};
    }

    // `count` samples per channel in the input format; no data flushes the
    // resampler's delay.
    int push(const uint8_t* const* data, int count)
    {
        if (!m_resampler) {
            if (data && count > 0) {
                // Mono: packed and planar float are the same bytes.
                void* planes[1] = {const_cast<uint8_t*>(data[0])};
                // A write that stores fewer samples than given is reported as EIO, so no samples
                // are dropped without an error.
                if (int rc = av_audio_fifo_write(m_fifo.get(), planes, count); rc < count)
                    return rc < 0 ? rc : AVERROR(EIO);
            }
            return drainFifo(false);
        }

        // A null data pointer gives swr_convert no input, which makes it release the samples it
        // still holds back.
        const int inCount = data ? count : 0;
        // swr_get_out_samples is an upper bound on the output for inCount new samples plus the
        // resampler's buffered delay, so the scratch buffer is sized for the worst case.
        const int capacity = swr_get_out_samples(m_resampler.get(), inCount);
        if (capacity < 0)
            return capacity;
        if (capacity == 0)
            return 0;
        // The scratch buffer only grows; later calls with fewer samples reuse it.
        if (capacity > m_scratchCapacity) {
            m_scratch.reset(static_cast<float*>(av_malloc(sizeof(float) * static_cast<size_t>(capacity))));
            if (!m_scratch)
                return AVERROR(ENOMEM);
            m_scratchCapacity = capacity;
        }
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_scratch.get())};
        const int converted =
            swr_convert(m_resampler.get(), out, capacity, const_cast<const uint8_t**>(data), inCount);
        if (converted < 0)
            return converted;
        if (converted > 0) {
            void* data[1] = {m_scratch.get()};
            if (int rc = av_audio_fifo_write(m_fifo.get(), data, converted); rc < converted)
                return rc < 0 ? rc : AVERROR(EIO);
        }
        return drainFifo(false);
    }

    Expected<void, QString> finish()
    {
        // Finishing order: flush the resampler, encode the short last frame, drain the encoder,
        // and write the trailer with the index through seek; the file is committed only after all
        // of that.
        if (int rc = push(nullptr, 0); rc < 0)
            return unexpected(describe("encode the tail", rc));
        if (int rc = drainFifo(true); rc < 0)
            return unexpected(describe("encode the tail", rc));
        if (int rc = encode(nullptr); rc < 0)
            return unexpected(describe("drain the encoder", rc));
        if (int rc = av_write_trailer(m_format.get()); rc < 0)
            return unexpected(describe("write the index", rc));
        return m_file->commit();
    }

private:
    // Without includePartial only whole frames leave the FIFO. With frame_size 1024 and 2500
    // samples queued, two frames with pts 0 and 1024 are sent and 452 samples wait; with
    // includePartial a third frame of 452 samples with pts 2048 follows.
    int drainFifo(bool includePartial)
    {
        const int frameSize = m_codec->frame_size;
        while (av_audio_fifo_size(m_fifo.get()) >= frameSize
               || (includePartial && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
            // The previous frame's buffers must be released before av_frame_get_buffer allocates
            // new ones from nb_samples, format and ch_layout.
            av_frame_unref(m_frame.get());
            m_frame->nb_samples = count;
            m_frame->format = m_codec->sample_fmt;
            m_frame->sample_rate = m_codec->sample_rate;
            if (int rc = av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout); rc < 0)
                return rc;
            if (int rc = av_frame_get_buffer(m_frame.get(), 0); rc < 0)
                return rc;
            if (int rc = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), count);
                rc < count)
                return rc < 0 ? rc : AVERROR(EIO);
            m_frame->pts = m_nextPts;
            m_nextPts += count;
            if (int rc = encode(m_frame.get()); rc < 0)
                return rc;
        }
        return 0;
    }

    // A null frame puts the encoder into draining mode. Every packet that is ready is written, and
    // EAGAIN stops the loop because the encoder needs more input first.
    int encode(const AVFrame* frame)
    {
        if (int rc = avcodec_send_frame(m_codec.get(), frame); rc < 0)
            return rc;
        for (;;) {
            int rc = avcodec_receive_packet(m_codec.get(), m_packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            // avformat_write_header may have changed the stream's time base, so packets are
            // converted from the encoder's 1/rate.
            av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            rc = av_interleaved_write_frame(m_format.get(), m_packet.get());
            if (rc < 0)
                return rc;
        }
    }

    // The scratch buffer comes from av_malloc and therefore must go back through av_free.
    struct AvFree {
        void operator()(float* p) const { av_free(p); }
    };

    // Declared first, destroyed last: the muxer may still refer to its context.
    std::unique_ptr<OutputFile> m_file;
    OutputPtr m_format;
    CodecContextPtr m_codec;
    AVStream* m_stream = nullptr;
    ResamplerPtr m_resampler;
    FifoPtr m_fifo;
    FramePtr m_frame;
    PacketPtr m_packet;
    std::unique_ptr<float, AvFree> m_scratch;
    // Counted in floats, meaning samples of the single output channel.
    int m_scratchCapacity = 0;
    // Running total of the samples handed to the encoder, used as the next frame's pts.
    int64_t m_nextPts = 0;
};

// The Encoder lives on the stack, so any early return destroys it and its OutputFile removes the
// partial target.
Expected<void, QString> M4aExporter::exportToM4a(const std::filesystem::path& source,
                                                 const std::filesystem::path& target)
{
    silenceFfmpegLogging();
    auto decoder = openDecoder(source);
    if (!decoder)
        return unexpected(decoder.error());

    InputFormat input;
    input.rate = decoder->codec->sample_rate;
    input.format = decoder->codec->sample_fmt;
    if (int rc = av_channel_layout_copy(&input.layout, &decoder->codec->ch_layout); rc < 0)
        return unexpected(describe("channel layout", rc));
    M4aStreamEncoder::Encoder encoder;
    auto opened = encoder.open(target, input);
    // The layout copy is released whether open succeeded or failed, before the result is checked.
    av_channel_layout_uninit(&input.layout);
    if (!opened)
        return opened;
    const int rc = decodeAll(*decoder, [&](const AVFrame& frame) {
        // extended_data holds one pointer per plane for planar input; the resampler mixes those
        // planes down to mono.
        return encoder.push(const_cast<const uint8_t* const*>(frame.extended_data), frame.nb_samples);
    });
    if (rc < 0)
        return unexpected(describe("encode", rc));
    return encoder.finish();
}

Expected<std::unique_ptr<M4aStreamEncoder>, QString> M4aStreamEncoder::create(const std::filesystem::path& target,
                                                                             double sampleRate)
{
    // Written as a negation so that NaN, which fails both comparisons, is also refused.
    if (!(sampleRate >= 1.0 && sampleRate <= 768000.0))
        return unexpected(QStringLiteral("unusable sample rate"));
    auto encoder = std::make_unique<Encoder>();
    InputFormat input;
    // Rounded to the nearest integer: 44100.4 becomes 44100.
    input.rate = static_cast<int>(std::lround(sampleRate));
    if (auto opened = encoder->open(target, input); !opened)
        return unexpected(opened.error());
    return std::unique_ptr<M4aStreamEncoder>(new M4aStreamEncoder(std::move(encoder)));
}

M4aStreamEncoder::M4aStreamEncoder(std::unique_ptr<Encoder> encoder)
    : m_encoder(std::move(encoder))
{
}

M4aStreamEncoder::~M4aStreamEncoder() = default;

Expected<void, QString> M4aStreamEncoder::write(std::span<const float> samples)
{
    // m_encoder is null once finish has run, whatever its outcome, so later calls fail instead of
    // touching freed state.
    if (!m_encoder)
        return unexpected(QStringLiteral("encoder already finished"));
    if (samples.empty())
        return {};
    // The samples form one packed mono plane, and its pointer is passed as a one-entry plane
    // array.
    const auto* data = reinterpret_cast<const uint8_t*>(samples.data());
    if (int rc = m_encoder->push(&data, static_cast<int>(samples.size())); rc < 0)
        return unexpected(describe("encode", rc));
    return {};
}

Expected<void, QString> M4aStreamEncoder::finish()
{
    if (!m_encoder)
        return unexpected(QStringLiteral("encoder already finished"));
    // Once this returns, the encoder is released even on failure, which removes the file unless
    // commit succeeded.
    auto finished = m_encoder->finish();
    m_encoder.reset(); // removes the file unless it was committed
    return finished;
}

std::optional<double> M4aExporter::audioDurationSeconds(const std::filesystem::path& file)
{
    silenceFfmpegLogging();
    auto decoder = openDecoder(file);
    if (!decoder)
        return std::nullopt;
    // Counted across every frame that decodeAll delivers, including those before a later read
    // error.
    int64_t samples = 0;
    const int rc = decodeAll(*decoder, [&](const AVFrame& frame) {
        samples += frame.nb_samples;
        return 0;
    });
    // A damaged tail still leaves the audio before it usable: only a file of
    // which nothing decodes has no duration.
    if (rc < 0 && samples == 0)
        return std::nullopt;
    // The sample rate was checked to be positive in openDecoder; for example, 480000 samples at
    // 48000 Hz give 10.0 seconds.
    return static_cast<double>(samples) / decoder->codec->sample_rate;
}

} // namespace corvandle::audio
