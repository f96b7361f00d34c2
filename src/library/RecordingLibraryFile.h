#pragma once

// The library file "recordings.json": one pretty-printed JSON array of recording
// items in list order (newest first). It reads as a whole: one item that fails to
// read fails the file.

#include "common/Expected.h"
#include "library/MacRecordingItem.h"
#include "common/StrictJson.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace corvandle::library {

Expected<QList<MacRecordingItem>, JsonError> decodeRecordingLibrary(const QByteArray& bytes);

// The items, and the text that the file already holds for them in the written form.
//
// The items are cut into runs of `runSize` from the top (the last run may be shorter;
// a `runSize` of 0 looks for no text);
// for each run, writtenRuns holds its text inside the decoded bytes when that text is
// exactly what encodeRecordingRun() writes for those items, and is empty otherwise (a
// file written by hand or by another program). A writer can then use that text in place
// of encoding the items again, so the first save after a launch encodes only what changed.
struct DecodedRecordingLibrary {
    QList<MacRecordingItem> items;
    QList<QByteArrayView> writtenRuns; // views into the bytes given to the decoder
};
// The same reading as above, with every check: items are parsed and checked on several
// threads at once for a large file, and the file fails with the error of its first bad item.
Expected<DecodedRecordingLibrary, JsonError> decodeRecordingLibrary(QByteArrayView bytes, qsizetype runSize);

// The file's bytes. An item holding a value the file cannot take back (a number that
// is not finite, a date outside the written form) is left out and its error listed,
// so one bad item never keeps the others from being saved.
struct EncodedRecordingLibrary {
    QByteArray bytes;
    QList<JsonError> leftOut;
};
EncodedRecordingLibrary encodeRecordingLibrary(const QList<MacRecordingItem>& recordings);

// The same text in parts, for a writer that keeps parts it has encoded before.
//
// A run is the text of consecutive items as they stand in the file's array, joined
// the way the array joins them. framedRecordingLibrary() turns runs, in list order,
// into the pieces of the whole file (runs that left every item out are skipped).
// Items that cannot be written are left out as above.
QByteArray encodeRecordingRun(const QList<MacRecordingItem>& items, QList<JsonError>* leftOut = nullptr);
QList<QByteArray> framedRecordingLibrary(const QList<QByteArray>& runs);

} // namespace corvandle::library
