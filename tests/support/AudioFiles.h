#pragma once

// Real audio files for tests: raw captures written the way the recorder writes
// them (mono float CAF through libsndfile), damaged the way a killed recorder
// leaves them, and any output decoded back to samples through FFmpeg.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace corvandle::test {

std::vector<float> sineWave(double frequency, double sampleRate, double seconds, float amplitude = 0.5f);

// Writes a mono 32-bit float little-endian CAF file; false on failure.
bool writeRawCaptureFile(const std::filesystem::path& file, std::span<const float> samples, double sampleRate);

// Overwrites the size field of the CAF "data" chunk, as a recorder killed
// before closing its file leaves it (0 while never updated, -1 = "to the end").
bool setCafDataChunkSize(const std::filesystem::path& file, std::int64_t size);

// Writes `bytes` bytes that no audio reader accepts.
bool writeGarbageFile(const std::filesystem::path& file, std::size_t bytes);

struct DecodedAudio {
    QString container;        // FFmpeg's demuxer name list, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    QString codec;            // e.g. "aac"
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples; // channel 0
    double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0; }
};

// Decodes the whole file; none when FFmpeg cannot read it.
std::optional<DecodedAudio> decodeAudioFile(const std::filesystem::path& file);

// What libsndfile itself makes of a sound file. Unlike FFmpeg it trusts the
// header's data size, so this is what a header left behind by a killed
// writer really says.
struct SoundFileContents {
    int format = 0; // SF_FORMAT_* bits
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples; // interleaved when there is more than one channel
};

// None when libsndfile cannot open the file.
std::optional<SoundFileContents> readWithLibsndfile(const std::filesystem::path& file);

// The longest run of samples that are exactly zero, counted from the first
// sample that is not (the silence before a source starts does not count); 0
// when every sample is zero.
std::size_t longestZeroRunAfterSound(std::span<const float> samples);

// The major brand of an ISO media file (bytes 8..11 of its "ftyp" box).
QByteArray majorBrand(const std::filesystem::path& file);

} // namespace corvandle::test
