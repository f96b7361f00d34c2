/*
 * Builds what a recording row opens and copies from the item alone: the team web page address and
 * the notes text. The address is the base path with its trailing slashes dropped plus "/team/",
 * and an escaped query. The notes text uses formatDuration() for each note's time and the
 * translated bookmark text for blank notes.
 */
#include "library/RecordingRowActions.h"

#include "library/SharedTexts.h"

#include <QStringList>

namespace corvandle::library {

namespace {

// Percent-encodes every character outside the unreserved set, so an id such as "a&b=c" becomes
// "a%26b%3Dc" and cannot add a parameter. The result is pure ASCII, so reading it as Latin-1 loses
// nothing.
QString queryValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

std::optional<QUrl> teamWebPageURL(const QUrl& webAppBaseURL, const MacRecordingItem& item)
{
    if (!item.destination.isTeam())
        return std::nullopt;
    QString query = QStringLiteral("teamId=") + queryValue(item.destination.teamID());
    if (item.remoteRecordingID && !item.remoteRecordingID->isEmpty())
        query += QStringLiteral("&recordingId=") + queryValue(*item.remoteRecordingID);

    QUrl url = webAppBaseURL;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/team/"));
    // Strict mode takes the escaped query as given; a malformed escape would leave the URL
    // invalid, which the check below turns into nothing.
    url.setQuery(query, QUrl::StrictMode);
    // Drops any fragment the base address carried.
    url.setFragment(QString());
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> copiedNotesText(const MacRecordingItem& item)
{
    QStringList blocks;
    // A transcript of only whitespace counts as none.
    const QString transcript = item.transcript.value_or(QString()).trimmed();
    if (!transcript.isEmpty())
        blocks.append(transcript);
    if (!item.liveNotes.isEmpty()) {
        QStringList lines;
        for (const MacLiveNote& note : item.liveNotes) {
            // Only the blank test trims; a non-blank note keeps its own spacing.
            const QString text =
                note.text.trimmed().isEmpty() ? qtTrId("notes.bookmarked") : note.text;
            // For example, elapsedSeconds 75.4 gives "[01:15] text".
            lines.append(QLatin1Char('[') + formatDuration(note.elapsedSeconds) + QStringLiteral("] ") + text);
        }
        blocks.append(lines.join(QLatin1Char('\n')));
    }
    if (blocks.isEmpty())
        return std::nullopt;
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace corvandle::library
