#include "library/LibrarySnapshot.h"

namespace corvandle::library {

LibrarySnapshot::LibrarySnapshot(const QList<MacRecordingItem>& items) : m_size(items.size())
{
    m_chunks.reserve(static_cast<std::size_t>((items.size() + kChunkSize - 1) / kChunkSize));
    for (qsizetype start = 0; start < items.size(); start += kChunkSize)
        m_chunks.push_back(std::make_shared<const Chunk>(items.mid(start, kChunkSize)));
}

QList<MacRecordingItem> LibrarySnapshot::items() const
{
    QList<MacRecordingItem> all;
    all.reserve(m_size);
    for (const auto& chunk : m_chunks)
        all.append(*chunk);
    return all;
}

void LibrarySnapshot::prepend(const MacRecordingItem& item)
{
    if (m_chunks.empty() || m_chunks.front()->size() >= kChunkSize) {
        m_chunks.insert(m_chunks.begin(), std::make_shared<const Chunk>(Chunk{item}));
    } else {
        Chunk first;
        first.reserve(m_chunks.front()->size() + 1);
        first.append(item);
        first.append(*m_chunks.front());
        m_chunks.front() = std::make_shared<const Chunk>(std::move(first));
    }
    ++m_size;
}

void LibrarySnapshot::replace(qsizetype index, const MacRecordingItem& item)
{
    for (auto& chunk : m_chunks) {
        if (index < chunk->size()) {
            Chunk changed = *chunk;
            changed[index] = item;
            chunk = std::make_shared<const Chunk>(std::move(changed));
            return;
        }
        index -= chunk->size();
    }
}

} // namespace corvandle::library
