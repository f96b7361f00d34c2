#pragma once

// Turns a raw capture (any audio file FFmpeg can read; in practice the mono
// float CAF the mixer writes) into the delivered M4A: AAC-LC, mono, in an
// `ipod` (brand "M4A ") container.
//
// Threading: every function blocks for as long as the file takes to read or
// encode (seconds for an hour of audio) and touches no Qt object, so callers on
// the main thread run them on a worker thread. Calls on different files may run
// side by side.

#include "common/Expected.h"

#include <QString>

#include <filesystem>
#include <optional>

namespace corvandle::audio {

class M4aExporter {
public:
    static constexpr int kBitRate = 96000;
    // Used when the source's rate is not one the AAC encoder accepts.
    static constexpr int kFallbackSampleRate = 48000;

    // Encodes `source` into `target` (replacing nothing: the caller clears the
    // target first). Succeeds only when every step succeeded and the target
    // exists; on failure a partly written target may remain. The error is a
    // diagnostic, never shown to users.
    static Expected<void, QString> exportToM4a(const std::filesystem::path& source,
                                               const std::filesystem::path& target);

    // Seconds of audio in the file, counted by decoding it to the end: the header
    // of a capture whose process was killed may understate its length. None when
    // the file cannot be opened or holds no audio stream.
    static std::optional<double> audioDurationSeconds(const std::filesystem::path& file);
};

} // namespace corvandle::audio
