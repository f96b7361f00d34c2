/*
 * Checks LibraryFileWriter, which takes snapshots of the recording list through save and writes
 * them off the calling thread through a WriteFile function that is given a path and the encoded
 * pieces. ScriptedDisk takes the place of that function, so a test can keep a write open, make a
 * set number of writes fail, and read back the titles of each list it was handed, in order. The
 * tests cover skipping a pending snapshot that a newer one replaced, writing what is still pending
 * when the writer is destroyed, and one more try for a failed write at the end. They also cover
 * removing redundant files only after a successful write and reusing the text of unchanged chunks.
 */
#include "library/AtomicFiles.h"
#include "library/LibraryFileWriter.h"
#include "library/RecordingLibraryFile.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace corvandle::library;
using corvandle::Expected;

namespace {

// Builds an item with a fresh id and fixed other fields, so the title is the only thing that tells
// the written lists apart; ScriptedDisk records titles and nothing else.
MacRecordingItem item(const QString& title)
{
    return MacRecordingItem(QUuid::createUuid(), title, QDateTime(QDate(2025, 3, 14), QTime(9, 5), Qt::UTC), 61.0,
                            QStringLiteral("x.m4a"), MacSyncDestination::personalICloud(), std::nullopt,
                            std::nullopt, true, true, std::nullopt, {}, {}, MacSyncState::pending, std::nullopt,
                            std::nullopt);
}

LibrarySnapshot snapshotOf(const QList<MacRecordingItem>& items)
{
    return LibrarySnapshot(items);
}

// The writer makes the file's folder before each write; the scripted disk below never
// touches the file itself.
std::filesystem::path fileInATemporaryFolder(const QTemporaryDir& folder)
{
    return std::filesystem::path(folder.path().toStdString()) / "recordings.json";
}

// Stands in for the disk: records the titles of every list written, can hold the writer
// inside a write until the test opens it, and can fail the first writes.
class ScriptedDisk {
public:
    LibraryFileWriter::WriteFile writeFile()
    {
        // The lambda captures this, so the ScriptedDisk must outlive every writer it feeds; each
        // test declares the disk before the writer, so the writer is destroyed first. It runs on
        // the writer's thread, which is why every member is reached under m_mutex.
        return [this](const std::filesystem::path&,
                      const QList<QByteArray>& pieces) -> Expected<void, std::error_code> {
            std::unique_lock lock(m_mutex);
            // The joined pieces are the whole file, so decoding them gives the full list this
            // write would leave on the disk.
            const QByteArray bytes = pieces.join();
            QStringList titles;
            const auto decoded = decodeRecordingLibrary(bytes);
            for (const auto& written : decoded.value())
                titles.append(written.title);
            // The entry is counted and announced before the wait on m_holding, so waitUntilEntered
            // returns while this write is still held; the wait releases the lock, which lets hold,
            // open and the readers run in the meantime.
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_holding; });
            // Failure is decided only after the hold ends, so a held write can still be made to
            // fail; its titles then go to m_failed instead of m_written.
            if (m_failuresLeft > 0) {
                --m_failuresLeft;
                m_failed.append(titles);
                return corvandle::unexpected(std::make_error_code(std::errc::no_space_on_device));
            }
            m_written.append(titles);
            return {};
        };
    }

    void hold() { std::lock_guard lock(m_mutex); m_holding = true; }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    // Sets the count rather than adding to it: the next count writes fail with no_space_on_device,
    // whether they come from save or from the writer's last try.
    void failNext(int count) { std::lock_guard lock(m_mutex); m_failuresLeft = count; }
    // Waits with no time limit until at least this many writes have entered, whether they later
    // succeed or fail.
    void waitUntilEntered(int writes)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered >= writes; });
    }
    QList<QStringList> written() { std::lock_guard lock(m_mutex); return m_written; }
    QList<QStringList> failed() { std::lock_guard lock(m_mutex); return m_failed; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    int m_entered = 0;
    int m_failuresLeft = 0;
    QList<QStringList> m_written;
    QList<QStringList> m_failed;
};

} // namespace

TEST(LibraryFileWriter, WritesInOrderAndSkipsASnapshotThatANewerOneReplaced)
{
    QTemporaryDir folder;
    ScriptedDisk disk;
    LibraryFileWriter writer(fileInATemporaryFolder(folder), disk.writeFile());
    disk.hold();
    writer.save(snapshotOf({item("A")}));
    // A's write has started and is held here, so the two saves that follow queue behind a write
    // already running instead of racing it.
    disk.waitUntilEntered(1);
    writer.save(snapshotOf({item("B"), item("A")}));
    writer.save(snapshotOf({item("C"), item("B"), item("A")}));
    disk.open();
    writer.finishWrites();

    // Trace: A is written once the disk opens; by then C,B,A has replaced B,A as the pending
    // snapshot, so B,A never reaches the disk.
    EXPECT_EQ(disk.written(), QList<QStringList>({{"A"}, {"C", "B", "A"}}));
}

TEST(LibraryFileWriter, DestructionFinishesWhatIsPending)
{
    QTemporaryDir folder;
    // Runs once with writes free and once with the first write held until just before the writer
    // leaves scope; either way the destructor must end with the newest list written last.
    for (const bool heldFirst : {false, true}) {
        ScriptedDisk disk;
        {
            LibraryFileWriter writer(fileInATemporaryFolder(folder), disk.writeFile());
            if (heldFirst)
                disk.hold();
            writer.save(snapshotOf({item("A")}));
            writer.save(snapshotOf({item("B"), item("A")}));
            // Clearing the hold lets a held write return; a write still held when the destructor
            // waits would never finish. In the unheld run this does nothing.
            disk.open();
        }
        ASSERT_FALSE(disk.written().isEmpty()) << heldFirst;
        EXPECT_EQ(disk.written().last(), QStringList({"B", "A"})) << "the newest list is the last written";
    }
}

// First block: A's only write fails, finishWrites does not try it again, but destruction does, so
// {A} appears only once the writer is gone. Second block: B,A is saved after A failed and is
// written, and A is not tried again because the newer list holds its change.
TEST(LibraryFileWriter, FailedWriteIsTriedOnceMoreAtTheEndUnlessANewerOneFollowed)
{
    QTemporaryDir folder;
    {
        ScriptedDisk disk;
        {
            LibraryFileWriter writer(fileInATemporaryFolder(folder), disk.writeFile());
            disk.failNext(1);
            writer.save(snapshotOf({item("A")}));
            writer.finishWrites();
            EXPECT_EQ(disk.failed(), QList<QStringList>({{"A"}}));
            EXPECT_TRUE(disk.written().isEmpty());
        }
        EXPECT_EQ(disk.written(), QList<QStringList>({{"A"}}));
    }
    {
        ScriptedDisk disk;
        {
            LibraryFileWriter writer(fileInATemporaryFolder(folder), disk.writeFile());
            disk.failNext(1);
            writer.save(snapshotOf({item("A")}));
            writer.finishWrites();
            writer.save(snapshotOf({item("B"), item("A")}));
        }
        EXPECT_EQ(disk.written(), QList<QStringList>({{"B", "A"}}));
    }
}

// A file a change makes redundant (the raw capture of a recording just added) goes
// only once a write holding that change is on the disk: not while that write runs,
// not after it failed (a later write holds the change as well), and not at all when
// no write of it succeeded before the writer ended: then it is all there is of it.
TEST(LibraryFileWriter, RedundantFilesGoOnlyOnceAWriteHoldingTheirChangeSucceeded)
{
    QTemporaryDir folder;
    // kept is the temporary folder itself; it is passed with each save's redundant file, and the
    // files are made in it so their removal can be seen.
    const std::filesystem::path kept(folder.path().toStdString());
    const auto rawFile = [&](const char* name) {
        const std::filesystem::path file = kept / name;
        QFile made(QString::fromStdString(file.string()));
        EXPECT_TRUE(made.open(QIODevice::WriteOnly) && made.write("raw") == 3);
        return file;
    };
    ScriptedDisk disk;
    std::filesystem::path never;
    {
        LibraryFileWriter writer(fileInATemporaryFolder(folder), disk.writeFile());
        const std::filesystem::path first = rawFile("first.caf");
        disk.hold();
        disk.failNext(1);
        // The hold keeps this write open while the file is checked, and failNext(1) then makes it
        // fail, so the file must outlive both.
        writer.save(snapshotOf({item("A")}), {{first}, kept, false});
        disk.waitUntilEntered(1);
        EXPECT_TRUE(std::filesystem::exists(first)) << "not while its write runs";
        disk.open();
        writer.finishWrites();
        EXPECT_TRUE(std::filesystem::exists(first)) << "its write failed";

        const std::filesystem::path second = rawFile("second.caf");
        // This write succeeds, so first goes together with second: the failed write's change is
        // part of this later list.
        writer.save(snapshotOf({item("B"), item("A")}), {{second}, kept, false});
        writer.finishWrites();
        EXPECT_FALSE(std::filesystem::exists(first)) << "the later write holds its change too";
        EXPECT_FALSE(std::filesystem::exists(second));

        never = rawFile("never.caf");
        disk.failNext(2); // this write and the last try at the end
        writer.save(snapshotOf({item("C"), item("B"), item("A")}), {{never}, kept, false});
    }
    // Three failures in all: A's held write, then C,B,A's write and its last try at destruction;
    // since neither of those succeeded, never.caf must still exist.
    EXPECT_EQ(disk.failed().size(), 3);
    EXPECT_TRUE(std::filesystem::exists(never));
}

TEST(LibraryFileWriter, FileIsTheWholeListAfterEveryKindOfChange)
{
    // Enough items for several chunks, so that changes land in the first, a middle and
    // the last chunk, and the writer's kept text of unchanged chunks is used.
    QTemporaryDir folder;
    const std::filesystem::path file = fileInATemporaryFolder(folder);
    QList<MacRecordingItem> items;
    // 3*kChunkSize+5 items are more than three chunks' worth, so a change near the top, in the
    // middle and at the end each falls in a different chunk.
    for (int i = 0; i < 3 * LibrarySnapshot::kChunkSize + 5; ++i)
        items.append(item(QStringLiteral("item %1").arg(i)));
    LibrarySnapshot snapshot(items);
    LibraryFileWriter writer(file);

    // Each check first waits for the queued writes, then compares the file byte for byte with a
    // fresh encoding of the plain list kept beside the snapshot.
    const auto fileMatches = [&] {
        writer.finishWrites();
        QFile written(QString::fromStdString(file.string()));
        return written.open(QIODevice::ReadOnly) && written.readAll() == encodeRecordingLibrary(items).bytes;
    };
    writer.save(snapshot);
    EXPECT_TRUE(fileMatches()) << "first write";

    // The first item, one inside the second chunk, and the last item, so the first, a middle and
    // the last chunk are each re-encoded while the others are reused.
    const qsizetype indexes[] = {0, LibrarySnapshot::kChunkSize + 3, items.size() - 1};
    for (const qsizetype index : indexes) {
        MacRecordingItem changed = items[index];
        changed.syncState = MacSyncState::failed;
        changed.syncErrorMessage = QStringLiteral("failed at %1").arg(index);
        items[index] = changed;
        snapshot.replace(index, changed);
        writer.save(snapshot);
        EXPECT_TRUE(fileMatches()) << "replaced " << index;
    }
    // kChunkSize+2 prepends overflow the top chunk; the saves in between are not checked, so the
    // writer may skip any of them, and only the final file has to match.
    for (int i = 0; i < LibrarySnapshot::kChunkSize + 2; ++i) {
        const MacRecordingItem added = item(QStringLiteral("new %1").arg(i));
        items.prepend(added);
        snapshot.prepend(added);
        writer.save(snapshot);
    }
    EXPECT_TRUE(fileMatches()) << "added at the top";
    // The file must end up readable and writable by its owner alone, with nothing for group or
    // others.
    EXPECT_EQ(QFile::permissions(QString::fromStdString(file.string())),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST(LibraryFileWriter, FirstWriteAfterReadingTheFileEncodesOnlyWhatChanged)
{
    QTemporaryDir folder;
    const std::filesystem::path path = fileInATemporaryFolder(folder);
    QList<MacRecordingItem> items;
    for (int i = 0; i < 3 * LibrarySnapshot::kChunkSize + 5; ++i)
        items.append(item(QStringLiteral("item %1").arg(i)));
    // The file's bytes sit in a shared buffer that the snapshot keeps, so a piece pointing into
    // this buffer is text reused from the file as read rather than text encoded again.
    const auto file = std::make_shared<const QByteArray>(encodeRecordingLibrary(items).bytes);
    // Decoding with the chunk size also yields writtenRuns, which the snapshot takes together with
    // the items and the buffer.
    auto decoded = decodeRecordingLibrary(QByteArrayView(*file), LibrarySnapshot::kChunkSize);
    ASSERT_TRUE(decoded.hasValue());
    LibrarySnapshot snapshot(decoded.value().items, decoded.value().writtenRuns, file);

    // kChunkSize+3 lies in the second chunk, the only chunk that needs encoding after this change.
    const qsizetype changedIndex = LibrarySnapshot::kChunkSize + 3;
    items[changedIndex].syncState = MacSyncState::synced;
    snapshot.replace(changedIndex, items[changedIndex]);

    std::mutex mutex;
    QList<QByteArray> pieces;
    // The write function runs on the writer's thread, so it copies the pieces under a mutex and
    // still performs the real atomic replace, which lets the file be checked afterwards.
    LibraryFileWriter writer(path, [&](const std::filesystem::path& target, const QList<QByteArray>& written) {
        std::lock_guard lock(mutex);
        pieces = written;
        return replaceFileAtomically(target, written);
    });
    writer.save(snapshot);
    writer.finishWrites();

    QFile written(QString::fromStdString(path.string()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), encodeRecordingLibrary(items).bytes);
    // The file's frame, then each chunk's run: the unchanged ones are the text as read.
    std::lock_guard lock(mutex);
    QList<bool> fromTheFile;
    // Pieces of eight bytes or fewer are left out, which leaves one flag per chunk; a piece counts
    // as taken from the file when its data pointer lies inside the shared buffer. With the change
    // in the second chunk this gives true, false, true, true.
    for (const QByteArray& piece : pieces) {
        if (piece.size() > 8)
            fromTheFile.append(piece.constData() >= file->constData() && piece.constData() < file->constEnd());
    }
    EXPECT_EQ(fromTheFile, QList<bool>({true, false, true, true}));
}
