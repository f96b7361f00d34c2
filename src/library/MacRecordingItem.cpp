/*
 * Builds recording items and maps them to and from a JSON object through JsonObjectReader and
 * JsonObjectWriter. read() takes the id first, then fills every other field from its own key.
 * write() emits the same keys in the same order, storing the sync state as its raw string. A sync
 * state the reader does not recognise is recorded as a failure on the reader, and the item keeps
 * the pending state.
 */
#include "library/MacRecordingItem.h"

namespace corvandle::library {

// The id is stored only in m_id, and this constructor is the only place in this file that sets it.
MacRecordingItem::MacRecordingItem(QUuid id, QString title, QDateTime createdAt, double duration,
                                   QString audioFileName, MacSyncDestination destination,
                                   std::optional<QString> folderID, std::optional<QString> folderName,
                                   bool capturedSystemAudio, bool capturedMicrophone,
                                   std::optional<QString> transcript,
                                   QList<MacTranscriptSegment> transcriptSegments, QList<MacLiveNote> liveNotes,
                                   MacSyncState syncState, std::optional<QString> syncErrorMessage,
                                   std::optional<QString> remoteRecordingID)
    : title(std::move(title))
    , createdAt(std::move(createdAt))
    , duration(duration)
    , audioFileName(std::move(audioFileName))
    , destination(std::move(destination))
    , folderID(std::move(folderID))
    , folderName(std::move(folderName))
    , capturedSystemAudio(capturedSystemAudio)
    , capturedMicrophone(capturedMicrophone)
    , transcript(std::move(transcript))
    , transcriptSegments(std::move(transcriptSegments))
    , liveNotes(std::move(liveNotes))
    , syncState(syncState)
    , syncErrorMessage(std::move(syncErrorMessage))
    , remoteRecordingID(std::move(remoteRecordingID))
    , m_id(id)
{
}

MacRecordingItem MacRecordingItem::read(JsonObjectReader& reader)
{
    // The id is read before the item exists because m_id is set only through the constructor.
    const QUuid id = reader.uuid(QStringLiteral("id"));
    // Every value but the id is a placeholder overwritten below; pending stays when the sync state
    // cannot be parsed.
    MacRecordingItem item(id, {}, {}, 0.0, {}, {}, {}, {}, false, false, {}, {}, {}, MacSyncState::pending, {}, {});
    item.title = reader.string(QStringLiteral("title"));
    item.createdAt = reader.date(QStringLiteral("createdAt"));
    item.duration = reader.number(QStringLiteral("duration"));
    item.audioFileName = reader.string(QStringLiteral("audioFileName"));
    item.destination = reader.nested<MacSyncDestination>(QStringLiteral("destination"));
    item.folderID = reader.optionalString(QStringLiteral("folderID"));
    item.folderName = reader.optionalString(QStringLiteral("folderName"));
    item.capturedSystemAudio = reader.boolean(QStringLiteral("capturedSystemAudio"));
    item.capturedMicrophone = reader.boolean(QStringLiteral("capturedMicrophone"));
    item.transcript = reader.optionalString(QStringLiteral("transcript"));
    item.transcriptSegments = reader.list<MacTranscriptSegment>(QStringLiteral("transcriptSegments"));
    item.liveNotes = reader.list<MacLiveNote>(QStringLiteral("liveNotes"));
    // Read as plain text and turned into a MacSyncState below.
    const QString state = reader.string(QStringLiteral("syncState"));
    // Skipped once the reader has failed, so text from a failed read is not reported again as an
    // unknown sync state.
    if (reader.ok()) {
        // An unknown text such as "foo" leaves syncState pending and fails the reader under the
        // "syncState" key, with the text in the message.
        if (const auto parsed = syncStateFromRawValue(state))
            item.syncState = *parsed;
        else
            reader.fail(QStringLiteral("syncState"), QStringLiteral("unknown sync state \"%1\"").arg(state));
    }
    // These optional fields are still read after a sync-state failure.
    item.syncErrorMessage = reader.optionalString(QStringLiteral("syncErrorMessage"));
    item.remoteRecordingID = reader.optionalString(QStringLiteral("remoteRecordingID"));
    return item;
}

void MacRecordingItem::write(JsonObjectWriter& writer) const
{
    // Uses exactly the keys read() expects, so a written item can be read back field for field.
    writer.uuid(QStringLiteral("id"), m_id);
    writer.string(QStringLiteral("title"), title);
    writer.date(QStringLiteral("createdAt"), createdAt);
    writer.number(QStringLiteral("duration"), duration);
    writer.string(QStringLiteral("audioFileName"), audioFileName);
    writer.nested(QStringLiteral("destination"), destination);
    writer.optionalString(QStringLiteral("folderID"), folderID);
    writer.optionalString(QStringLiteral("folderName"), folderName);
    writer.boolean(QStringLiteral("capturedSystemAudio"), capturedSystemAudio);
    writer.boolean(QStringLiteral("capturedMicrophone"), capturedMicrophone);
    writer.optionalString(QStringLiteral("transcript"), transcript);
    writer.list(QStringLiteral("transcriptSegments"), transcriptSegments);
    // Written even when empty, so read() always finds the key.
    writer.list(QStringLiteral("liveNotes"), liveNotes);
    // The raw string is what syncStateFromRawValue parses in read().
    writer.string(QStringLiteral("syncState"), rawValue(syncState));
    writer.optionalString(QStringLiteral("syncErrorMessage"), syncErrorMessage);
    writer.optionalString(QStringLiteral("remoteRecordingID"), remoteRecordingID);
}

} // namespace corvandle::library
