#pragma once

// A recording in the companion phone app's own format: the JSON that the personal
// cloud record carries in its "recordingData" field. Only ever written.

#include "common/Expected.h"
#include "library/MacRecordingItem.h"
#include "common/StrictJson.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

namespace corvandle::library {

class IOSCompatibleRecordingPayload {
public:
    // updatedAt: the time the payload is built.
    IOSCompatibleRecordingPayload(const MacRecordingItem& recording, QDateTime updatedAt);

    QUuid id;
    QString title;
    QString mode = QStringLiteral("meeting");
    QDateTime createdAt;
    QDateTime updatedAt;
    double duration = 0.0;
    QString audioFileName;
    QString source = QStringLiteral("mac");
    std::optional<QString> transcript; // as recorded, only when not blank
    QString transcriptionStatus;       // "completed" with a transcript, else "notStarted"
    QList<MacTranscriptSegment> transcriptSegments;
    QString summaryStatus = QStringLiteral("notStarted");
    bool isPinned = false;
    QStringList tags;
    bool cloudAudioAvailable = true;
    std::optional<QList<MacLiveNote>> liveNotes; // only when there is at least one

    // Compact JSON in the library's form (upper-case UUIDs, whole-second UTC dates).
    Expected<QByteArray, JsonError> encoded() const;
};

} // namespace corvandle::library
