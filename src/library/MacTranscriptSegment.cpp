/*
 * Reads and writes one transcript segment as a JSON object with the text, startTime, duration and
 * providerFormatted keys, through the strict reader and writer.
 */
#include "library/MacTranscriptSegment.h"

namespace corvandle::library {

MacTranscriptSegment MacTranscriptSegment::read(JsonObjectReader& reader)
{
    MacTranscriptSegment segment;
    // Each field takes whatever the reader returns for its key; the reader's state is not checked
    // here.
    segment.text = reader.string(QStringLiteral("text"));
    segment.startTime = reader.number(QStringLiteral("startTime"));
    segment.duration = reader.number(QStringLiteral("duration"));
    segment.providerFormatted = reader.boolean(QStringLiteral("providerFormatted"));
    return segment;
}

void MacTranscriptSegment::write(JsonObjectWriter& writer) const
{
    writer.string(QStringLiteral("text"), text);
    writer.number(QStringLiteral("startTime"), startTime);
    writer.number(QStringLiteral("duration"), duration);
    writer.boolean(QStringLiteral("providerFormatted"), providerFormatted);
}

} // namespace corvandle::library
