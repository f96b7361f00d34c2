#pragma once

#include "library/MacLiveNote.h"
#include "library/MacSyncDestination.h"
#include "library/MacSyncState.h"
#include "library/MacTranscriptSegment.h"
#include "common/StrictJson.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvandle::library {

// One recording of the local library. Its id is fixed once built (it names the audio
// file and the cloud record and finds the item again after an asynchronous delivery);
// every other field may change.
class MacRecordingItem {
public:
    MacRecordingItem() = default;
    MacRecordingItem(QUuid id, QString title, QDateTime createdAt, double duration, QString audioFileName,
                     MacSyncDestination destination, std::optional<QString> folderID,
                     std::optional<QString> folderName, bool capturedSystemAudio, bool capturedMicrophone,
                     std::optional<QString> transcript, QList<MacTranscriptSegment> transcriptSegments,
                     QList<MacLiveNote> liveNotes, MacSyncState syncState,
                     std::optional<QString> syncErrorMessage, std::optional<QString> remoteRecordingID);

    const QUuid& id() const { return m_id; }

    QString title;
    QDateTime createdAt;
    double duration = 0.0; // seconds
    // File name inside the library's "Recordings" folder. Read from a file it is outside
    // input: resolve it only through MacSyncCoordinator::audioFilePath.
    QString audioFileName;
    MacSyncDestination destination;
    std::optional<QString> folderID;
    std::optional<QString> folderName;
    bool capturedSystemAudio = false;
    bool capturedMicrophone = false;
    std::optional<QString> transcript;
    QList<MacTranscriptSegment> transcriptSegments;
    QList<MacLiveNote> liveNotes; // in the order they were taken
    MacSyncState syncState = MacSyncState::pending;
    std::optional<QString> syncErrorMessage;  // text of the last delivery failure
    std::optional<QString> remoteRecordingID; // the recording's id at its destination

    static MacRecordingItem read(JsonObjectReader& reader);
    void write(JsonObjectWriter& writer) const;

    friend bool operator==(const MacRecordingItem&, const MacRecordingItem&) = default;

private:
    QUuid m_id;
};

} // namespace corvandle::library

// Every member moves by its bytes, so a list of items (tens of thousands in a large
// library) grows and inserts at the top without touching each item.
Q_DECLARE_TYPEINFO(corvandle::library::MacRecordingItem, Q_RELOCATABLE_TYPE);
