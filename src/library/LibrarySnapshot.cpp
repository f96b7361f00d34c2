/*
 * Builds snapshots and changes them by replacing whole chunks. Each change makes a fresh chunk and
 * swaps its pointer into m_chunks, leaving the old chunk untouched for every other snapshot that
 * shares it.
 */
#include "library/LibrarySnapshot.h"

namespace corvandle::library {

namespace {

std::shared_ptr<const LibrarySnapshot::Chunk> chunkOf(QList<MacRecordingItem> items)
{
    // Empty written text and no file: a chunk made by a change is always encoded afresh by the
    // writer.
    return std::make_shared<const LibrarySnapshot::Chunk>(LibrarySnapshot::Chunk{std::move(items), {}, {}});
}

} // namespace

LibrarySnapshot::LibrarySnapshot(const QList<MacRecordingItem>& items) : LibrarySnapshot(items, {}, {}) {}

LibrarySnapshot::LibrarySnapshot(const QList<MacRecordingItem>& items, const QList<QByteArrayView>& writtenRuns,
                                 std::shared_ptr<const QByteArray> file)
    : m_size(items.size())
{
    // Rounds up; 130 items give (130 + 63) / 64 = 3 chunks of 64, 64 and 2.
    m_chunks.reserve(static_cast<std::size_t>((items.size() + kChunkSize - 1) / kChunkSize));
    for (qsizetype start = 0; start < items.size(); start += kChunkSize) {
        // value() yields an empty view for a run index past the end, so missing runs just give
        // chunks without written text.
        const QByteArrayView text = file ? writtenRuns.value(start / kChunkSize) : QByteArrayView();
        // The file is held only by chunks that point into it, so a chunk without text never keeps
        // the file's bytes alive.
        m_chunks.push_back(std::make_shared<const Chunk>(
            Chunk{items.mid(start, kChunkSize), text, text.isEmpty() ? nullptr : file}));
    }
}

QList<MacRecordingItem> LibrarySnapshot::items() const
{
    QList<MacRecordingItem> all;
    all.reserve(m_size);
    for (const auto& chunk : m_chunks)
        all.append(chunk->items);
    return all;
}

void LibrarySnapshot::prepend(const MacRecordingItem& item)
{
    // A full first chunk is kept as it is and a one-item chunk goes in front: with 64 items on
    // top, a prepend gives chunks of 1 and 64.
    if (m_chunks.empty() || m_chunks.front()->items.size() >= kChunkSize) {
        m_chunks.insert(m_chunks.begin(), chunkOf({item}));
    } else {
        QList<MacRecordingItem> first;
        first.reserve(m_chunks.front()->items.size() + 1);
        first.append(item);
        first.append(m_chunks.front()->items);
        m_chunks.front() = chunkOf(std::move(first));
    }
    ++m_size;
}

void LibrarySnapshot::replace(qsizetype index, const MacRecordingItem& item)
{
    // Walks the chunks, subtracting each size; with chunks of 1 and 64, index 5 becomes index 4 of
    // the second chunk. An index past the end changes nothing.
    for (auto& chunk : m_chunks) {
        if (index < chunk->items.size()) {
            QList<MacRecordingItem> changed = chunk->items;
            changed[index] = item;
            // Only this snapshot's pointer is swapped; a snapshot sharing the old chunk still sees
            // the old item.
            chunk = chunkOf(std::move(changed));
            return;
        }
        index -= chunk->items.size();
    }
}

} // namespace corvandle::library
