/*
 * Turns a stored note into the time and text that a note row delegate shows, and packs the two
 * into a map.
 */
#include "ui/popover/LiveNoteRow.h"

#include "library/SharedTexts.h"

namespace corvandle::ui {

QVariantMap LiveNoteRow::toVariant() const
{
    return {{QStringLiteral("time"), time}, {QStringLiteral("text"), text}};
}

LiveNoteRow liveNoteRow(const library::MacLiveNote& note)
{
    return {library::formatDuration(note.elapsedSeconds),
            note.text.trimmed().isEmpty() ? qtTrId("notes.bookmarked") : note.text};
}

} // namespace corvandle::ui
