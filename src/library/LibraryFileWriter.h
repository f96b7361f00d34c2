#pragma once

#include "common/Expected.h"
#include "common/ProcessEnd.h"
#include "library/LibrarySnapshot.h"

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace corvandle::library {

// Writes the library file on a thread of its own, so a save never stops the main
// thread for longer than it takes to hand over a snapshot.
//
// The owner hands over an immutable snapshot of the whole list after every change,
// in the order of its changes. One writer thread encodes and writes them one after
// the other, always the newest it has: a snapshot that a newer one replaced before
// its turn is skipped, since the newer one holds all of its changes. Each write is
// whole and atomic (replaceFileAtomically), so the file always holds one complete
// version of the list, and versions only ever move forward. The writer keeps the
// text of the chunks it has encoded and encodes only the chunks a change made new; a
// chunk read from the file brings the text the file held for it where that is the
// written form, so the first write after a launch encodes only what changed too.
//
// A write that fails (a full disk) leaves the previous file; the next snapshot is
// written in full, and the destructor tries the last one once more.
//
// A change can hand over files that it makes redundant (the raw capture of a
// recording just added): they are removed once a write holding the change is on
// the disk, and once the folder holding their copy is too, never before. Such a
// change can also hold off a second termination signal (common/ProcessEnd.h)
// until the first write holding it has ended. A process ended through exit() (a
// library's, on a lost display) still finishes the pending write first.
//
// Threads: save() and finishWrites() are for the owner's thread (the main thread);
// save() waits only for the writer's short hand-over lock, never for the disk, and
// finishWrites() waits on purpose. The destructor finishes the pending write before
// it returns, so the owner's destruction at quit keeps every change.
class LibraryFileWriter {
public:
    // Writes the pieces, one after the other, as the new content of the file in one
    // step; replaceFileAtomically unless a test says otherwise. Runs on the writer thread.
    using WriteFile = std::function<Expected<void, std::error_code>(const std::filesystem::path& file,
                                                                     const QList<QByteArray>& pieces)>;

    explicit LibraryFileWriter(std::filesystem::path file, WriteFile writeFile = {});
    ~LibraryFileWriter();
    LibraryFileWriter(const LibraryFileWriter&) = delete;
    LibraryFileWriter& operator=(const LibraryFileWriter&) = delete;

    // What a change leaves to the write that holds it.
    struct Handoff {
        // Removed once a write holding the change is on the disk, after `keptIn` (the
        // folder where their copy now lies) has been flushed to the disk too. Kept when
        // no such write succeeds before the writer ends.
        std::vector<std::filesystem::path> redundantFiles;
        std::filesystem::path keptIn;
        // A second termination signal waits until the first write holding the change
        // has ended, whether or not it succeeded.
        bool holdEnd = false;
    };

    // Hands over the list as it is now, to be written after every earlier snapshot.
    void save(LibrarySnapshot snapshot, Handoff handoff);
    void save(LibrarySnapshot snapshot) { save(std::move(snapshot), Handoff()); }

    // Blocks until the newest snapshot handed over so far has been written or has failed.
    void finishWrites();

private:
    struct PendingHandoff {
        std::uint64_t generation = 0; // the snapshot that holds the change
        Handoff handoff;
    };

    void run();
    // After a write of every snapshot up to `generation` has ended: removes what it
    // made redundant (when it succeeded) and gives back the holds.
    void settleHandoffs(std::uint64_t generation, bool written);

    const std::filesystem::path m_file;
    const WriteFile m_writeFile;

    std::mutex m_mutex;
    std::condition_variable m_wake;     // the writer: a snapshot is pending, or stop
    std::condition_variable m_progress; // finishWrites(): a write has ended
    // All under m_mutex.
    std::optional<LibrarySnapshot> m_pending; // the newest snapshot not yet taken
    std::optional<LibrarySnapshot> m_failed;  // the last snapshot whose write failed, when no newer one came
    std::uint64_t m_handedOver = 0;           // snapshots handed over so far
    std::uint64_t m_ended = 0;                // the newest snapshot whose write has ended
    bool m_stopping = false;
    std::vector<PendingHandoff> m_handoffs; // in the order handed over

    std::thread m_thread; // starts once everything above exists
    // Registered once the thread runs; the first thing the destructor drops.
    std::optional<processEnd::WorkAtExit> m_finishAtExit;
};

} // namespace corvandle::library
