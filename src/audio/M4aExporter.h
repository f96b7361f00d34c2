#pragma once

// The delivered recording: AAC-LC, mono, 96 kbit/s, in an `ipod` container
// (brand "M4A "). Written either as the recording runs (M4aStreamEncoder, fed
// by the recording's writer thread) or afterwards from a raw capture
// (M4aExporter, at a stop whose live file failed, and in the recovery).
//
// Every M4A is created 0600 (it holds a private conversation), never through a
// symbolic link and never over an existing file; one that cannot be finished
// is removed, so a failed encoding leaves no partial file behind.
//
// Threading: every function blocks for as long as it reads or encodes (seconds
// for an hour of audio from a file) and touches no Qt object, so callers on the
// main thread run them on a worker thread. Calls on different files may run
// side by side; one encoder is used by one thread at a time.

#include "common/Expected.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace corvandle::audio {

class M4aExporter {
public:
    static constexpr int kBitRate = 96000;
    // Used when the source's rate is not one the AAC encoder accepts.
    static constexpr int kFallbackSampleRate = 48000;

    // Encodes `source` into a new file `target` (an existing file there is an
    // error: the caller clears the target first). Succeeds only when every step
    // succeeded; on failure nothing is left at `target`. The error is a
    // diagnostic, never shown to users.
    static Expected<void, QString> exportToM4a(const std::filesystem::path& source,
                                               const std::filesystem::path& target);

    // Seconds of audio in the file, counted by decoding it to the end: the header
    // of a capture whose process was killed may understate its length. None when
    // the file cannot be opened or holds no audio stream.
    static std::optional<double> audioDurationSeconds(const std::filesystem::path& file);
};

// An M4A written while the audio arrives: mono float samples at one rate in,
// encoded frame by frame; only the last partial frame and the index wait for
// finish(). The file is unplayable until then: a process killed mid-way leaves
// a file without an index, which the recovery removes.
class M4aStreamEncoder {
public:
    // Creates `target` and writes the container's header.
    static Expected<std::unique_ptr<M4aStreamEncoder>, QString> create(const std::filesystem::path& target,
                                                                      double sampleRate);
    // Removes the file unless finish() succeeded.
    ~M4aStreamEncoder();
    M4aStreamEncoder(const M4aStreamEncoder&) = delete;
    M4aStreamEncoder& operator=(const M4aStreamEncoder&) = delete;

    Expected<void, QString> write(std::span<const float> samples);

    // Encodes what is left, writes the index and closes the file. Fails, and
    // removes the file, also when the file at the target is no longer the one
    // written (removed or replaced meanwhile).
    Expected<void, QString> finish();

private:
    friend class M4aExporter; // exports through the same encoder
    class Encoder;
    explicit M4aStreamEncoder(std::unique_ptr<Encoder> encoder);
    std::unique_ptr<Encoder> m_encoder;
};

} // namespace corvandle::audio
