#pragma once

#include "library/MacRecordingItem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <memory>
#include <vector>

namespace corvandle::library {

// The library's list as one immutable value that is cheap to copy and to change.
//
// Items are kept in chunks of up to kChunkSize that are never changed once made; a
// snapshot is a list of shared chunks. Copying a snapshot copies the chunk pointers
// only, and a change (an item at the top, an item replaced) makes a new chunk for the
// one it touches and shares all others with the earlier snapshot, which stays as it was.
// So the main thread can hand a snapshot of tens of thousands of items to another
// thread after every change without copying the list, and a reader can tell by a
// chunk's identity that its items are the ones it saw before.
//
// A snapshot is used by one thread at a time; its chunks may be read by any number
// of threads at once.
class LibrarySnapshot {
public:
    static constexpr qsizetype kChunkSize = 64;

    struct Chunk {
        QList<MacRecordingItem> items; // never empty
        // The items' text as the library file writes them (encodeRecordingRun), where the
        // file they were read from already held exactly that; empty otherwise, and in every
        // chunk a change made. Points into `file`.
        QByteArrayView writtenText;
        std::shared_ptr<const QByteArray> file;
    };

    LibrarySnapshot() = default;
    explicit LibrarySnapshot(const QList<MacRecordingItem>& items);
    // Items read from `file`, with the written text of each run of kChunkSize items from the
    // top (decodeRecordingLibrary(bytes, kChunkSize)).
    LibrarySnapshot(const QList<MacRecordingItem>& items, const QList<QByteArrayView>& writtenRuns,
                    std::shared_ptr<const QByteArray> file);

    qsizetype size() const { return m_size; }
    const std::vector<std::shared_ptr<const Chunk>>& chunks() const { return m_chunks; }
    // Every item in list order (a copy of the whole list: for tests and small lists).
    QList<MacRecordingItem> items() const;

    void prepend(const MacRecordingItem& item);
    // index must be within the list.
    void replace(qsizetype index, const MacRecordingItem& item);

private:
    std::vector<std::shared_ptr<const Chunk>> m_chunks; // none of them empty
    qsizetype m_size = 0;
};

} // namespace corvandle::library
