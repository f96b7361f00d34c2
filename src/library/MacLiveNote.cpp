/*
 * Reads and writes a live note as a JSON object under the same four keys: id, elapsedSeconds, text
 * and createdAt.
 */
#include "library/MacLiveNote.h"

namespace corvandle::library {

MacLiveNote MacLiveNote::read(JsonObjectReader& reader)
{
    MacLiveNote note;
    note.id = reader.uuid(QStringLiteral("id"));
    note.elapsedSeconds = reader.number(QStringLiteral("elapsedSeconds"));
    note.text = reader.string(QStringLiteral("text"));
    note.createdAt = reader.date(QStringLiteral("createdAt"));
    return note;
}

void MacLiveNote::write(JsonObjectWriter& writer) const
{
    writer.uuid(QStringLiteral("id"), id);
    writer.number(QStringLiteral("elapsedSeconds"), elapsedSeconds);
    writer.string(QStringLiteral("text"), text);
    writer.date(QStringLiteral("createdAt"), createdAt);
}

} // namespace corvandle::library
