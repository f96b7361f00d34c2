/*
 * Helpers that make and inspect audio files for tests. sineWave builds samples;
 * writeRawCaptureFile writes them as a mono, little-endian float CAF through libsndfile;
 * readWithLibsndfile reads any supported file back as interleaved floats; decodeAudioFile decodes
 * through FFmpeg, keeping the first channel. setCafDataChunkSize rewrites a CAF data chunk's size
 * field in place, writeGarbageFile writes a repeatable byte pattern that is not audio, majorBrand
 * reads an ISO-BMFF file's brand, and longestZeroRunAfterSound measures silent gaps.
 */
#include "AudioFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

namespace corvandle::test {

std::vector<float> sineWave(double frequency, double sampleRate, double seconds, float amplitude)
{
    // The count is rounded, so 0.5 s at 48000 Hz gives 24000 samples; sample i lies at i /
    // sampleRate seconds, so sample 0 is always 0.
    const auto count = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * double(i) / sampleRate));
    return samples;
}

bool writeRawCaptureFile(const std::filesystem::path& file, std::span<const float> samples, double sampleRate)
{
    SF_INFO info{};
    // A fractional rate is truncated here.
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!sf)
        return false;
    const sf_count_t written = sf_write_float(sf, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Success needs both a clean close and every sample written.
    return sf_close(sf) == 0 && written == static_cast<sf_count_t>(samples.size());
}

std::optional<SoundFileContents> readWithLibsndfile(const std::filesystem::path& file)
{
    SF_INFO info{};
    SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
    if (!sf)
        return std::nullopt;
    SoundFileContents contents{info.format, info.channels, info.samplerate, {}};
    // The buffer is sized for every frame, then cut to what was actually read, so a short read
    // leaves no trailing zeros.
    contents.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(sf, contents.samples.data(), info.frames);
    contents.samples.resize(static_cast<std::size_t>(read * info.channels));
    sf_close(sf);
    return contents;
}

// Zeros before the first non-zero sample are ignored; later runs count, including one at the end.
// For {0, 0, 1, 0, 0, 0, 1, 0} the result is 3.
std::size_t longestZeroRunAfterSound(std::span<const float> samples)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    bool sounded = false;
    for (float x : samples) {
        if (x != 0.0f) {
            sounded = true;
            run = 0;
            continue;
        }
        if (sounded)
            longest = std::max(longest, ++run);
    }
    return longest;
}

// A CAF file is an 8-byte header followed by chunks, each led by a 4-byte type and an 8-byte
// big-endian size; returns false if no data chunk is found before the end.
bool setCafDataChunkSize(const std::filesystem::path& file, std::int64_t size)
{
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!stream)
        return false;
    stream.seekg(8); // "caff", version, flags
    char header[12];
    while (stream.read(header, sizeof header)) {
        std::uint64_t chunkSize = 0;
        // Bytes 4 to 11 of the chunk header, read as a big-endian size.
        for (int i = 4; i < 12; ++i)
            chunkSize = (chunkSize << 8) | static_cast<unsigned char>(header[i]);
        if (std::memcmp(header, "data", 4) == 0) {
            const auto value = static_cast<std::uint64_t>(size);
            char bytes[8];
            for (int i = 0; i < 8; ++i)
                bytes[i] = static_cast<char>((value >> (56 - 8 * i)) & 0xff);
            // The read position sits just past the 12-byte header; stepping back 8 overwrites only
            // the size field.
            stream.seekp(static_cast<std::streamoff>(stream.tellg()) - 8);
            stream.write(bytes, 8);
            return static_cast<bool>(stream);
        }
        // Skips the chunk's body to reach the next header.
        stream.seekg(static_cast<std::streamoff>(chunkSize), std::ios::cur);
    }
    return false;
}

bool writeGarbageFile(const std::filesystem::path& file, std::size_t bytes)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    // The pattern depends only on the position, so the same size always gives the same bytes.
    for (std::size_t i = 0; i < bytes; ++i)
        stream.put(static_cast<char>((i * 7919u + 13u) & 0xff));
    return static_cast<bool>(stream);
}

std::optional<DecodedAudio> decodeAudioFile(const std::filesystem::path& file)
{
    // Keeps FFmpeg's own logging out of the test output.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Cleanup runs on every return after the file opened; it holds the caller's pointer by
    // reference so closing the input also clears it.
    struct Cleanup {
        AVFormatContext*& format;
        AVCodecContext* codec = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        ~Cleanup()
        {
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&codec);
            avformat_close_input(&format);
        }
    } cleanup{format};

    if (avformat_find_stream_info(format, nullptr) < 0)
        return std::nullopt;
    const AVCodec* decoder = nullptr;
    // Besides the stream index, this picks the decoder for that stream.
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return std::nullopt;
    cleanup.codec = avcodec_alloc_context3(decoder);
    if (avcodec_parameters_to_context(cleanup.codec, format->streams[stream]->codecpar) < 0
        || avcodec_open2(cleanup.codec, decoder, nullptr) < 0)
        return std::nullopt;

    DecodedAudio audio;
    audio.container = QString::fromUtf8(format->iformat->name);
    audio.codec = QString::fromUtf8(decoder->name);
    audio.channels = cleanup.codec->ch_layout.nb_channels;
    audio.sampleRate = cleanup.codec->sample_rate;

    // Takes every frame the decoder has ready and keeps one value per sample position: plane 0 for
    // planar formats, every channels-th value for interleaved ones, with 16-bit values divided by
    // 32768. Any other sample format fails the whole decode.
    auto drain = [&] {
        while (avcodec_receive_frame(cleanup.codec, cleanup.frame) == 0) {
            const AVFrame* f = cleanup.frame;
            const auto fmt = static_cast<AVSampleFormat>(f->format);
            for (int i = 0; i < f->nb_samples; ++i) {
                const int channels = f->ch_layout.nb_channels;
                float value = 0.0f;
                switch (fmt) {
                case AV_SAMPLE_FMT_FLTP: value = reinterpret_cast<const float*>(f->extended_data[0])[i]; break;
                case AV_SAMPLE_FMT_FLT: value = reinterpret_cast<const float*>(f->extended_data[0])[i * channels]; break;
                case AV_SAMPLE_FMT_S16: value = reinterpret_cast<const int16_t*>(f->extended_data[0])[i * channels] / 32768.0f; break;
                case AV_SAMPLE_FMT_S16P: value = reinterpret_cast<const int16_t*>(f->extended_data[0])[i] / 32768.0f; break;
                default: return false;
                }
                audio.samples.push_back(value);
            }
            av_frame_unref(cleanup.frame);
        }
        return true;
    };
    // Packets of other streams are dropped, and errors from sending a packet are ignored.
    while (av_read_frame(format, cleanup.packet) >= 0) {
        if (cleanup.packet->stream_index == stream)
            avcodec_send_packet(cleanup.codec, cleanup.packet);
        av_packet_unref(cleanup.packet);
        if (!drain())
            return std::nullopt;
    }
    // A null packet flushes the decoder; the last drain collects the frames it still held.
    avcodec_send_packet(cleanup.codec, nullptr);
    if (!drain())
        return std::nullopt;
    return audio;
}

// Bytes 4 to 7 must be "ftyp" and bytes 8 to 11 are the brand; a shorter or different file gives
// an empty result.
QByteArray majorBrand(const std::filesystem::path& file)
{
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(12);
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return {};
    return head.mid(8, 4);
}

} // namespace corvandle::test
