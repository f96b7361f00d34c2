#pragma once

#include "common/StrictJson.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QObject>
#include <QString>
#include <QUuid>

namespace corvandle::library {

// A live note taken while recording; a bookmark is a note whose text is empty.
struct MacLiveNote {
    Q_GADGET
    Q_PROPERTY(QString noteID READ noteID CONSTANT)
    Q_PROPERTY(double elapsedSeconds MEMBER elapsedSeconds CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(bool isBookmark READ isBookmark CONSTANT)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt CONSTANT)

public:
    QUuid id;
    double elapsedSeconds = 0.0; // seconds from the start of the recording, never negative
    QString text;
    QDateTime createdAt;         // wall-clock time the note was taken

    bool isBookmark() const { return text.isEmpty(); }
    // The id as the views key it: without braces.
    QString noteID() const { return id.toString(QUuid::WithoutBraces); }

    static MacLiveNote read(JsonObjectReader& reader);
    void write(JsonObjectWriter& writer) const;

    friend bool operator==(const MacLiveNote&, const MacLiveNote&) = default;
};

inline size_t qHash(const MacLiveNote& note, size_t seed = 0)
{
    return qHashMulti(seed, note.id, note.elapsedSeconds, note.text, note.createdAt);
}

} // namespace corvandle::library
