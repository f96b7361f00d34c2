#include "library/LibraryFileWriter.h"

#include "common/ApplicationFolders.h"
#include "library/AtomicFiles.h"
#include "library/RecordingLibraryFile.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace corvandle::library {

namespace {

// The text of the chunks written last, by chunk. Holding the chunk keeps its address
// from being reused by a new chunk while its text is kept, and keeps alive the file
// text that a chunk read from the file points into.
struct EncodedChunk {
    std::shared_ptr<const LibrarySnapshot::Chunk> chunk;
    QByteArray text;
};
using ChunkTexts = std::unordered_map<const LibrarySnapshot::Chunk*, EncodedChunk>;

// The file's pieces for a snapshot; `texts` ends up holding exactly its chunks.
QList<QByteArray> encode(const LibrarySnapshot& snapshot, ChunkTexts& texts)
{
    ChunkTexts current;
    current.reserve(snapshot.chunks().size());
    QList<QByteArray> runs;
    runs.reserve(static_cast<qsizetype>(snapshot.chunks().size()));
    for (const auto& chunk : snapshot.chunks()) {
        auto known = texts.find(chunk.get());
        QByteArray text;
        if (known != texts.end())
            text = known->second.text;
        else if (!chunk->writtenText.isEmpty()) // read from the file as it is written: kept, not encoded
            text = QByteArray::fromRawData(chunk->writtenText.data(), chunk->writtenText.size());
        else
            text = encodeRecordingRun(chunk->items);
        runs.append(text);
        current.emplace(chunk.get(), EncodedChunk{chunk, std::move(text)});
    }
    texts = std::move(current);
    return framedRecordingLibrary(runs);
}

} // namespace

LibraryFileWriter::LibraryFileWriter(std::filesystem::path file, WriteFile writeFile)
    : m_file(std::move(file))
    , m_writeFile(writeFile ? std::move(writeFile)
                            : WriteFile([](const std::filesystem::path& path, const QList<QByteArray>& pieces) {
                                  return replaceFileAtomically(path, pieces);
                              }))
    , m_thread([this] { run(); })
{
    m_finishAtExit.emplace([this] { finishWrites(); });
}

LibraryFileWriter::~LibraryFileWriter()
{
    // From here on an exit() waits for nothing of ours: the thread is about to end.
    m_finishAtExit.reset();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void LibraryFileWriter::save(LibrarySnapshot snapshot, Handoff handoff)
{
    if (handoff.holdEnd)
        processEnd::hold();
    std::optional<LibrarySnapshot> replaced;
    {
        std::lock_guard lock(m_mutex);
        replaced = std::exchange(m_pending, std::move(snapshot));
        ++m_handedOver;
        if (!handoff.redundantFiles.empty() || handoff.holdEnd)
            m_handoffs.push_back(PendingHandoff{m_handedOver, std::move(handoff)});
    }
    m_wake.notify_one();
    // `replaced` is released here, outside the lock.
}

void LibraryFileWriter::finishWrites()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_handedOver;
    m_progress.wait(lock, [&] { return m_ended >= target; });
}

void LibraryFileWriter::run()
{
    ChunkTexts texts;
    for (;;) {
        // Snapshots leave the lock before they are released: releasing the last copy of
        // a large one takes a while, and the main thread may be waiting to hand over.
        LibrarySnapshot snapshot;
        std::uint64_t generation = 0;
        bool lastTry = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_pending.has_value() || m_stopping; });
            if (m_pending) {
                snapshot = std::move(*m_pending);
                m_pending.reset();
            } else if (m_failed) { // stopping with nothing newer: one more try
                snapshot = std::move(*m_failed);
                m_failed.reset();
                lastTry = true;
            } else {
                break;
            }
            generation = m_handedOver;
        }

        const QList<QByteArray> pieces = encode(snapshot, texts);
        (void)createPrivateFolders(m_file.parent_path());
        const bool written = m_writeFile(m_file, pieces).hasValue();
        settleHandoffs(generation, written);

        std::optional<LibrarySnapshot> released;
        {
            std::lock_guard lock(m_mutex);
            // A newer snapshot, when there is one, holds everything a failed one held.
            if (written || lastTry || m_pending)
                released = std::exchange(m_failed, std::nullopt);
            else
                released = std::exchange(m_failed, std::move(snapshot));
            m_ended = generation;
        }
        m_progress.notify_all();
        if (lastTry)
            break;
    }
    // Never written: what they made redundant stays (it is all there is of those
    // changes now), and nothing waits for them any more.
    std::vector<PendingHandoff> unwritten;
    {
        std::lock_guard lock(m_mutex);
        unwritten = std::exchange(m_handoffs, {});
    }
    for (const PendingHandoff& pending : unwritten) {
        if (pending.handoff.holdEnd)
            processEnd::release();
    }
}

void LibraryFileWriter::settleHandoffs(std::uint64_t generation, bool written)
{
    std::vector<PendingHandoff> settled;
    {
        std::lock_guard lock(m_mutex);
        auto held = m_handoffs.begin();
        while (held != m_handoffs.end() && held->generation <= generation)
            ++held;
        settled.assign(std::make_move_iterator(m_handoffs.begin()), std::make_move_iterator(held));
        m_handoffs.erase(m_handoffs.begin(), held);
        if (!written) {
            // A later write holds these changes too: their files wait for it.
            std::vector<PendingHandoff> waiting;
            for (PendingHandoff& pending : settled) {
                if (!pending.handoff.redundantFiles.empty())
                    waiting.push_back(
                        PendingHandoff{pending.generation, Handoff{pending.handoff.redundantFiles,
                                                                   pending.handoff.keptIn, false}});
            }
            m_handoffs.insert(m_handoffs.begin(), std::make_move_iterator(waiting.begin()),
                              std::make_move_iterator(waiting.end()));
        }
    }
    if (written) {
        std::vector<std::filesystem::path> flushed;
        for (const PendingHandoff& pending : settled) {
            if (pending.handoff.redundantFiles.empty())
                continue;
            // The copy must be on the disk before the file it makes redundant goes.
            if (std::find(flushed.begin(), flushed.end(), pending.handoff.keptIn) == flushed.end()) {
                flushFolder(pending.handoff.keptIn);
                flushed.push_back(pending.handoff.keptIn);
            }
            for (const std::filesystem::path& file : pending.handoff.redundantFiles) {
                std::error_code ignored;
                std::filesystem::remove(file, ignored);
            }
        }
    }
    // Last: giving back the last hold may end the process.
    for (const PendingHandoff& pending : settled) {
        if (pending.handoff.holdEnd)
            processEnd::release();
    }
}

} // namespace corvandle::library
