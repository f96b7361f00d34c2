#pragma once

// The library file "recordings.json": one pretty-printed JSON array of recording
// items in list order (newest first). It reads as a whole: one item that fails to
// read fails the file.

#include "common/Expected.h"
#include "library/MacRecordingItem.h"
#include "common/StrictJson.h"

#include <QByteArray>
#include <QList>

namespace corvandle::library {

Expected<QList<MacRecordingItem>, JsonError> decodeRecordingLibrary(const QByteArray& bytes);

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
