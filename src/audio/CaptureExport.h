#pragma once

// What happens to raw capture files after the audio has stopped: the export at
// the end of every stop, and the recovery at start-up of raw files left behind
// by a crash or a forced quit.
//
// Threading: both functions block while FFmpeg reads and encodes (seconds for
// an hour of audio) and touch no Qt object that lives on another thread; the
// engine runs them on a worker thread and awaits them from the main thread.

#include "audio/MacCaptureResult.h"

#include <QList>

#include <cstdint>
#include <filesystem>

namespace corvandle::audio {

class CaptureExport {
public:
    // A raw file this small holds a header and at most a few milliseconds of audio.
    static constexpr std::uintmax_t kMinimumRawFileBytes = 16384;
    static constexpr double kMinimumRecoveredSeconds = 1.0;

    // Exports `rawFile` into `target` (whose folder the caller has created;
    // whatever is at `target` is replaced) and returns the file to hand on:
    // `target` after a successful export, otherwise `rawFile` itself. The raw
    // file stays either way: it holds the recording until the library has it.
    // Never fails; a failed export leaves nothing at `target`.
    static std::filesystem::path exportForStop(const std::filesystem::path& rawFile,
                                               const std::filesystem::path& target);

    // Turns every usable raw ".caf" file of `captureFolder` into a result (an
    // M4A export beside it, named like the raw file when that is a capture id,
    // or the raw file when the export fails; duration = the file's own length;
    // both capture flags true; the raw file stays until the library has the
    // recording) and deletes the unusable ones (too small, unreadable, under a
    // second). Files are taken in the order of their names. A raw file whose
    // lock is held by a running recorder (this process or another) is left
    // alone. One whose recording the library holds already (`handedOn`) is
    // removed with its exports: a process ended between the library's save and
    // the removal left it. The M4A that a killed recorder was writing beside it
    // in `exportFolder` (same name, ".m4a") has no index and is removed. An
    // unreadable folder gives no results.
    static QList<MacCaptureResult> recoverFolder(const std::filesystem::path& captureFolder,
                                                 const std::filesystem::path& exportFolder,
                                                 const CaptureHandedOn& handedOn = {});
};

} // namespace corvandle::audio
