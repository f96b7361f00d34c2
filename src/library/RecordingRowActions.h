#pragma once

// What the recording row actions open and copy, as plain functions of the item.

#include "library/MacRecordingItem.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace corvandle::library {

// The team recording's page on the web app: <webAppBaseURL>/team/?teamId=<team id>,
// with &recordingId=<remote id> when the item has a non-empty one. Both values are
// escaped as query values, so no id can add parameters or change the address.
// Nothing for a personal-cloud recording, or when the web app's address has no host.
std::optional<QUrl> teamWebPageURL(const QUrl& webAppBaseURL, const MacRecordingItem& item);

// The trimmed transcript, then one line per note ("[<elapsed time>] <text>", a bookmark
// or a blank note as the bookmark text), the two blocks apart by an empty line.
// Nothing when there is neither a transcript nor a note.
std::optional<QString> copiedNotesText(const MacRecordingItem& item);

} // namespace corvandle::library
