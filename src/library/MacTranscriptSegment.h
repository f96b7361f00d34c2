#pragma once

#include "common/StrictJson.h"

#include <QString>

namespace corvandle::library {

// One transcript segment. The program makes none: segments are read from the library
// file and passed on unchanged to the delivery formats.
struct MacTranscriptSegment {
    QString text;
    double startTime = 0.0; // seconds
    double duration = 0.0;  // seconds
    bool providerFormatted = false;

    static MacTranscriptSegment read(JsonObjectReader& reader);
    void write(JsonObjectWriter& writer) const;

    friend bool operator==(const MacTranscriptSegment&, const MacTranscriptSegment&) = default;
};

} // namespace corvandle::library
