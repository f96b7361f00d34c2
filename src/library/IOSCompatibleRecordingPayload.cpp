/*
 * Turns a MacRecordingItem into the companion app's recording record and encodes it as compact
 * JSON. The constructor copies the item's fields and derives the transcript, its status and the
 * live notes from them. encoded() writes each field through JsonObjectWriter in a fixed key order
 * and returns the writer's error if one was recorded. Otherwise it adds the tags array to the
 * finished object and serialises it.
 */
#include "library/IOSCompatibleRecordingPayload.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvandle::library {

IOSCompatibleRecordingPayload::IOSCompatibleRecordingPayload(const MacRecordingItem& recording, QDateTime updatedAt)
    : id(recording.id())
    , title(recording.title)
    , createdAt(recording.createdAt)
    , updatedAt(std::move(updatedAt))
    , duration(recording.duration)
    , audioFileName(recording.audioFileName)
    , transcriptSegments(recording.transcriptSegments)
{
    // A transcript of only whitespace, such as "  \n", counts as none: the field stays unset and
    // the status becomes notStarted.
    if (recording.transcript && !recording.transcript->trimmed().isEmpty())
        transcript = recording.transcript;
    // Derived from the filtered transcript, not from the item's, so status and field always agree.
    transcriptionStatus = transcript ? QStringLiteral("completed") : QStringLiteral("notStarted");
    // An empty list leaves liveNotes unset, so encoded() leaves the key out instead of writing an
    // empty array.
    if (!recording.liveNotes.isEmpty())
        liveNotes = recording.liveNotes;
}

Expected<QByteArray, JsonError> IOSCompatibleRecordingPayload::encoded() const
{
    JsonObjectWriter writer;
    writer.uuid(QStringLiteral("id"), id);
    writer.string(QStringLiteral("title"), title);
    writer.string(QStringLiteral("mode"), mode);
    writer.date(QStringLiteral("createdAt"), createdAt);
    writer.date(QStringLiteral("updatedAt"), updatedAt);
    writer.number(QStringLiteral("duration"), duration);
    writer.string(QStringLiteral("audioFileName"), audioFileName);
    writer.string(QStringLiteral("source"), source);
    writer.optionalString(QStringLiteral("transcript"), transcript);
    writer.string(QStringLiteral("transcriptionStatus"), transcriptionStatus);
    writer.list(QStringLiteral("transcriptSegments"), transcriptSegments);
    writer.string(QStringLiteral("summaryStatus"), summaryStatus);
    writer.boolean(QStringLiteral("isPinned"), isPinned);
    writer.boolean(QStringLiteral("cloudAudioAvailable"), cloudAudioAvailable);
    if (liveNotes)
        writer.list(QStringLiteral("liveNotes"), *liveNotes);
    // Any failure the writer recorded wins, and no bytes are produced.
    if (!writer.ok())
        return unexpected(writer.error());
    QJsonObject object = writer.object();
    // Tags are inserted into the finished object directly as a string array, after the writer's
    // checks.
    object.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace corvandle::library
