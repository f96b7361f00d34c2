#pragma once

// The library file "recordings.json": one pretty-printed JSON array of recording
// items in list order (newest first). It reads as a whole: one item that fails to
// read fails the file.

#include "common/Expected.h"
#include "library/MacRecordingItem.h"
#include "library/StrictJson.h"

#include <QByteArray>
#include <QList>

namespace corvandle::library {

Expected<QList<MacRecordingItem>, JsonError> decodeRecordingLibrary(const QByteArray& bytes);
Expected<QByteArray, JsonError> encodeRecordingLibrary(const QList<MacRecordingItem>& recordings);

} // namespace corvandle::library
