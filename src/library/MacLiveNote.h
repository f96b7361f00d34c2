#pragma once

#include "common/StrictJson.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace corvandle::library {

// A live note taken while recording; a bookmark is a note whose text is empty.
struct MacLiveNote {
    QUuid id;
    double elapsedSeconds = 0.0; // seconds from the start of the recording, never negative
    QString text;
    QDateTime createdAt;         // wall-clock time the note was taken

    static MacLiveNote read(JsonObjectReader& reader);
    void write(JsonObjectWriter& writer) const;

    friend bool operator==(const MacLiveNote&, const MacLiveNote&) = default;
};

inline size_t qHash(const MacLiveNote& note, size_t seed = 0)
{
    return qHashMulti(seed, note.id, note.elapsedSeconds, note.text, note.createdAt);
}

} // namespace corvandle::library
