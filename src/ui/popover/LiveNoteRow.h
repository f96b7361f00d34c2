#pragma once

#include "library/MacLiveNote.h"

#include <QString>
#include <QVariantMap>

namespace corvandle::ui {

// The two texts of a note row, as the recent list and the live card show a
// note: its recording time ("01:15") and its text as stored, or the bookmark
// text when that is empty after trimming white space and line breaks.
struct LiveNoteRow {
    QString time;
    QString text;

    // {"time": ..., "text": ...}, for a note row delegate.
    QVariantMap toVariant() const;
};

LiveNoteRow liveNoteRow(const library::MacLiveNote& note);

} // namespace corvandle::ui
