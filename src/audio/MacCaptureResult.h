#pragma once

#include <QString>
#include <QUuid>

#include <functional>

namespace corvandle::audio {

// A finished capture, handed from the engine to the library.
struct MacCaptureResult {
    QString fileURL;          // absolute path of the M4A export, or of the raw CAF when no export could be made
    // Seconds: the running time, or where audio was lost the length of what
    // the file holds; at least 1.0 for the result of a stop.
    double duration = 0.0;
    bool capturedSystemAudio = false;
    bool capturedMicrophone = false;
    // The raw capture that still holds the recording beside `fileURL`: the library
    // removes it once its file names the recording on the disk, so that a process
    // ended before that leaves the recording to the next launch's recovery. Empty
    // when `fileURL` is the raw capture itself.
    QString rawCaptureFile;
    // The recording's own id, the UUID its raw capture is named by (null when its
    // file carries none): the library names the recording's item by it, so a raw
    // capture found again at a launch is known for the recording it already holds.
    QUuid captureID;

    friend bool operator==(const MacCaptureResult&, const MacCaptureResult&) = default;
};

// Whether the library holds the recording of this capture id already, with its
// audio: its raw capture is then removed rather than recovered a second time.
// Asked on the recovery's worker thread.
using CaptureHandedOn = std::function<bool(const QUuid& captureID)>;

} // namespace corvandle::audio
