/*
 * Tests CaptureExport's stop export and folder recovery, and M4aExporter, on real files in
 * temporary folders. Raw CAF captures are written as sine tones, then exported or recovered, and
 * each M4A handed back is decoded and checked for permissions, brand, codec, rate, length and
 * tone. The fixture holds two temporary folders: one serves as the capture folder, the other as
 * the exports folder where recorders write their M4A as they record, and `recover` passes both to
 * `recoverFolder`. Tests check both the results returned and what is left on disk afterwards.
 */
#include "audio/CaptureExport.h"
#include "audio/M4aExporter.h"
#include "common/StrictJson.h"

#include "AudioFiles.h"
#include "Goertzel.h"
#include "SmallFileSystem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace corvandle::audio {
namespace {

namespace fs = std::filesystem;
using test::decodeAudioFile;
using test::sineWave;
using test::writeRawCaptureFile;

class CaptureExportTest : public ::testing::Test {
protected:
    fs::path folder() const { return fs::path(m_dir.path().toStdString()); }
    // Where recorders write their M4A as they record.
    fs::path exports() const { return fs::path(m_exports.path().toStdString()); }
    QList<MacCaptureResult> recover(const fs::path& captureFolder) const
    {
        return CaptureExport::recoverFolder(captureFolder, exports());
    }

    // Writes a tone of `toneHz` lasting `seconds` at `rate` into the capture folder. It uses
    // EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions returning
    // void.
    fs::path rawCapture(const std::string& name, double seconds, double rate = 48000.0, double toneHz = 1000.0)
    {
        const fs::path file = folder() / name;
        EXPECT_TRUE(writeRawCaptureFile(file, sineWave(toneHz, rate, seconds), rate));
        return file;
    }

    // Sorted so that comparisons do not depend on the order in which the file system lists
    // entries.
    std::vector<std::string> folderNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static bool isM4a(const QString& file) { return file.endsWith(QLatin1String(".m4a")); }

    QTemporaryDir m_dir;
    QTemporaryDir m_exports;
};

// lstat reports a link's own mode, not its target's, so a symlink left at an export path cannot
// pass as a private file. The 07777 mask drops the file-type bits, so a regular file with mode
// 0100600 yields 0600.
mode_t modeOf(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

// Checks what users get: a private AAC-LC mono M4A of the right length that
// still carries the recorded tone.
void expectM4aOf(const fs::path& file, double seconds, double toneHz, int expectedRate)
{
    EXPECT_EQ(modeOf(file), 0600u) << "a recording is private";
    EXPECT_EQ(test::majorBrand(file), QByteArray("M4A "));
    const auto audio = decodeAudioFile(file);
    ASSERT_TRUE(audio.has_value()) << file;
    EXPECT_EQ(audio->codec, QStringLiteral("aac"));
    EXPECT_EQ(audio->channels, 1);
    EXPECT_EQ(audio->sampleRate, expectedRate);
    // The AAC decoder adds priming and padding samples: compare lengths, not counts.
    EXPECT_NEAR(audio->seconds(), seconds, 0.1);
    // The window starts mid-file and is at most 8192 samples long, but never longer than the first
    // half. A 10000-sample decode gives middle 5000 and a window over samples 5000 to 9999, so the
    // window never runs past the end.
    const std::size_t middle = audio->samples.size() / 2;
    const std::span<const float> window(audio->samples.data() + middle, std::min<std::size_t>(8192, middle));
    EXPECT_GT(test::tonePower(window, toneHz, expectedRate), 0.05);
}

// The rate the raw capture is written at, and the rate the M4A must come out at.
struct RateCase {
    double sourceRate;
    int exportedRate;
};

class StopExportRates : public CaptureExportTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(StopExportRates, HandsOnAnM4aAndKeepsTheRawFile)
{
    const fs::path raw = rawCapture("RAW.caf", 2.0, GetParam().sourceRate);
    const fs::path target = folder() / "OUT.m4a";

    // exportForStop returns the path to hand on: the target when the M4A was written, the raw file
    // otherwise, as the failure tests below show.
    EXPECT_EQ(CaptureExport::exportForStop(raw, target), target);
    EXPECT_TRUE(fs::exists(raw)) << "it holds the recording until the library has it";
    expectM4aOf(target, 2.0, 1000.0, GetParam().exportedRate);
}

// Rates the AAC encoder takes are kept; others (e.g. a 50 kHz or 47.1 kHz
// device) are resampled to 48 kHz rather than failing the export.
INSTANTIATE_TEST_SUITE_P(Rates, StopExportRates,
                         ::testing::Values(RateCase{48000, 48000}, RateCase{44100, 44100}, RateCase{16000, 16000},
                                           RateCase{50000, 48000}, RateCase{47100, 48000}),
                         [](const auto& info) { return "From" + std::to_string(int(info.param.sourceRate)) + "Hz"; });

// 100000 bytes of garbage are not a readable CAF, so the export fails, hands on the raw file and
// keeps it.
TEST_F(CaptureExportTest, StopExportOfAnUnreadableRawFileHandsOnTheRawFile)
{
    const fs::path raw = folder() / "CORRUPT.caf";
    ASSERT_TRUE(test::writeGarbageFile(raw, 100000));

    EXPECT_EQ(CaptureExport::exportForStop(raw, folder() / "OUT.m4a"), raw);
    EXPECT_TRUE(fs::exists(raw));
}

TEST_F(CaptureExportTest, StopExportIntoAMissingFolderHandsOnTheRawFile)
{
    const fs::path raw = rawCapture("RAW.caf", 1.5);

    EXPECT_EQ(CaptureExport::exportForStop(raw, folder() / "missing" / "OUT.m4a"), raw);
    EXPECT_TRUE(fs::exists(raw));
}

TEST_F(CaptureExportTest, ExportIsPrivateAndNeverWrittenThroughALink)
{
    const fs::path raw = rawCapture("RAW.caf", 1.5);
    const fs::path victim = folder() / "elsewhere.txt";
    std::ofstream(victim) << "not a recording";
    const fs::path target = folder() / "OUT.m4a";
    fs::create_symlink(victim, target);

    // With umask 0, a file created with default permissions would come out world-readable. The
    // 0600 check in expectM4aOf therefore shows that the export sets its own mode rather than
    // relying on the process umask. The old mask is restored straight after.
    const mode_t previous = ::umask(0);
    const fs::path handedOn = CaptureExport::exportForStop(raw, target);
    ::umask(previous);

    // The link at the target is replaced by a regular file holding the M4A, and the file it
    // pointed to keeps its text.
    EXPECT_EQ(handedOn, target);
    EXPECT_FALSE(fs::is_symlink(target));
    expectM4aOf(target, 1.5, 1000.0, 48000);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a recording");

    // The encoder itself never opens a path that is a link.
    const fs::path link = folder() / "LINK.m4a";
    fs::create_symlink(victim, link);
    // Called directly on a path that is a link, the encoder fails and leaves the link in place.
    EXPECT_FALSE(M4aExporter::exportToM4a(rawCapture("SECOND.caf", 1.5), link).hasValue());
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(CaptureExportTest, ExportThatRunsOutOfSpaceLeavesNothingAtTheTarget)
{
    // A 64 KiB file system cannot hold the roughly 120 KB that a 10 s tone encodes to, so the
    // write runs out of space partway. The test is skipped where such a file system cannot be
    // mounted.
    test::SmallFileSystem disk(64 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const fs::path raw = rawCapture("RAW.caf", 10.0); // about 120 KB of AAC
    const fs::path target = fs::path(disk.path().toStdString()) / "OUT.m4a";

    EXPECT_EQ(CaptureExport::exportForStop(raw, target), raw);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists(raw));
}

TEST_F(CaptureExportTest, StopExportReplacesAStaleFileAtTheTarget)
{
    const fs::path raw = rawCapture("RAW.caf", 1.5);
    const fs::path target = folder() / "OUT.m4a";
    // A 5,000,000-byte file already at the target must be replaced, and the length check in
    // expectM4aOf shows that nothing of it is left.
    ASSERT_TRUE(test::writeGarbageFile(target, 5000000));

    EXPECT_EQ(CaptureExport::exportForStop(raw, target), target);
    expectM4aOf(target, 1.5, 1000.0, 48000);
}

TEST_F(CaptureExportTest, RecoveryKeepsUsableCapturesAndDeletesUnusableOnes)
{
    // Named so that listing order and name order differ on most file systems.
    rawCapture("B-LONG.caf", 3.0, 48000, 1000.0);
    // Recovery accepts the extension in upper case.
    rawCapture("A-CAPITALS.CAF", 2.0, 44100, 2000.0);
    rawCapture("C-HALF-SECOND.caf", 0.5);                 // above the size floor, under a second
    // Garbage of 10 KiB falls below the size floor and 2 MiB of garbage cannot be read. Both are
    // deleted, as is the half-second capture, which the expected names below leave out.
    ASSERT_TRUE(test::writeGarbageFile(folder() / "D-TINY.caf", 10 * 1024));
    ASSERT_TRUE(test::writeGarbageFile(folder() / "E-UNREADABLE.caf", 2 * 1024 * 1024));
    ASSERT_TRUE(test::writeGarbageFile(folder() / "EARLIER.m4a", 50000));
    ASSERT_TRUE(test::writeGarbageFile(folder() / "notes.txt", 50000));
    rawCapture(".HIDDEN.caf", 2.0);

    // Only A and B are exported, and the results come back in name order (A before B), not listing
    // order, which is why `expected` lists the 44100 Hz capture first.
    const QList<MacCaptureResult> results = recover(folder());

    ASSERT_EQ(results.size(), 2);
    const struct {
        double seconds;
        double toneHz;
        int rate;
    } expected[] = {{2.0, 2000.0, 44100}, {3.0, 1000.0, 48000}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const MacCaptureResult& result = results[i];
        EXPECT_TRUE(isM4a(result.fileURL));
        EXPECT_EQ(fs::path(result.fileURL.toStdString()).parent_path(), folder());
        EXPECT_NEAR(result.duration, expected[i].seconds, 1e-6);
        EXPECT_TRUE(result.capturedSystemAudio);
        EXPECT_TRUE(result.capturedMicrophone);
        EXPECT_TRUE(result.captureID.isNull()) << "not named by a capture id";
        expectM4aOf(result.fileURL.toStdString(), expected[i].seconds, expected[i].toneHz, expected[i].rate);
    }
    EXPECT_EQ(fs::path(results[0].rawCaptureFile.toStdString()), folder() / "A-CAPITALS.CAF");
    EXPECT_EQ(fs::path(results[1].rawCaptureFile.toStdString()), folder() / "B-LONG.caf");

    // What should remain: the two usable raw files, which are kept until the library has them, the
    // unrelated .m4a and .txt files, the hidden capture, which is neither recovered nor removed,
    // and the two new exports.
    std::vector<std::string> expectedNames = {".HIDDEN.caf",
                                              "A-CAPITALS.CAF",
                                              "B-LONG.caf",
                                              "EARLIER.m4a",
                                              "notes.txt",
                                              fs::path(results[0].fileURL.toStdString()).filename().string(),
                                              fs::path(results[1].fileURL.toStdString()).filename().string()};
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(folderNames(), expectedNames);
}

// A raw capture is named by its recording's id. Its export is named the same, so a
// recovery cut short leaves nothing the next one does not replace; a raw capture whose
// recording the library holds already (a process ended after the library's save, before
// the removal) goes with its exports instead of making the recording a second time.
TEST_F(CaptureExportTest, RecoveryNamesExportsByTheRecordingAndRemovesWhatTheLibraryHolds)
{
    // One raw capture the library does not have (`kept`), and one it already holds (`handed`).
    // Both have a leftover M4A in the capture folder, and `handed` also has one in the exports
    // folder.
    const QUuid kept = QUuid::createUuid();
    const QUuid handed = QUuid::createUuid();
    const std::string keptName = uuidText(kept).toStdString();
    const std::string handedName = uuidText(handed).toStdString();
    const fs::path keptRaw = rawCapture(keptName + ".caf", 2.0);
    rawCapture(handedName + ".caf", 2.0);
    ASSERT_TRUE(test::writeGarbageFile(folder() / (keptName + ".m4a"), 40000)); // a recovery cut short
    ASSERT_TRUE(test::writeGarbageFile(folder() / (handedName + ".m4a"), 40000));
    ASSERT_TRUE(test::writeGarbageFile(exports() / (handedName + ".m4a"), 30000));
    QList<QUuid> asked;

    const QList<MacCaptureResult> results =
        CaptureExport::recoverFolder(folder(), exports(), [&](const QUuid& id) {
            asked.append(id);
            return id == handed;
        });

    // The library is asked once for each raw capture.
    EXPECT_EQ(asked.size(), 2);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].captureID, kept);
    EXPECT_EQ(fs::path(results[0].fileURL.toStdString()), folder() / (keptName + ".m4a"));
    EXPECT_EQ(fs::path(results[0].rawCaptureFile.toStdString()), keptRaw);
    expectM4aOf(results[0].fileURL.toStdString(), 2.0, 1000.0, 48000);
    // The leftover M4A of `kept` was replaced by its fresh export. Everything named after `handed`
    // is gone from both folders.
    EXPECT_EQ(folderNames(), (std::vector<std::string>{keptName + ".caf", keptName + ".m4a"}));
    EXPECT_FALSE(fs::exists(exports() / (handedName + ".m4a")));
}

// A recorder killed before closing its file leaves the data size of the header
// unwritten (0) or open-ended (-1); the audio itself is all there.
class RecoveryOfKilledCaptures : public CaptureExportTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(RecoveryOfKilledCaptures, CountsTheAudioThatIsThereNotTheHeader)
{
    const fs::path raw = rawCapture("KILLED.caf", 2.5);
    // Overwrites the header's data size with 0 or -1. Recovery must still measure 2.5 s, to within
    // 0.01 s, from the audio bytes actually present.
    ASSERT_TRUE(test::setCafDataChunkSize(raw, GetParam()));

    const QList<MacCaptureResult> results = recover(folder());

    ASSERT_EQ(results.size(), 1);
    EXPECT_NEAR(results[0].duration, 2.5, 0.01);
    EXPECT_TRUE(isM4a(results[0].fileURL));
    expectM4aOf(results[0].fileURL.toStdString(), 2.5, 1000.0, 48000);
    EXPECT_EQ(fs::path(results[0].rawCaptureFile.toStdString()), raw);
}

INSTANTIATE_TEST_SUITE_P(HeaderSizes, RecoveryOfKilledCaptures, ::testing::Values(0, -1),
                         [](const auto& info) { return info.param == 0 ? std::string("Unwritten") : std::string("OpenEnded"); });

TEST_F(CaptureExportTest, RecoveryLeavesAloneARawFileLockedByARunningRecorder)
{
    const fs::path raw = rawCapture("RECORDING.caf", 2.0);
    const int fd = ::open(raw.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // flock locks belong to an open file description, so this lock conflicts with recovery's own
    // open of the file even within the same process. Recovery treats this as a running recorder.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    EXPECT_TRUE(recover(folder()).isEmpty());
    EXPECT_EQ(folderNames(), std::vector<std::string>{"RECORDING.caf"});

    ::close(fd);
    // Once the lock is released, the same file is recovered.
    EXPECT_EQ(recover(folder()).size(), 1);
}

TEST_F(CaptureExportTest, RecoveryRemovesTheUnfinishedM4aOfAKilledRecorderOnly)
{
    rawCapture("KILLED.caf", 2.0);
    const fs::path running = rawCapture("RUNNING.caf", 2.0);
    const int fd = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // What the recorders were writing as they ran (no index yet), and an
    // export of another recording still waiting for the library.
    for (const char* name : {"KILLED.m4a", "RUNNING.m4a", "OTHER.m4a"})
        ASSERT_TRUE(test::writeGarbageFile(exports() / name, 30000));

    // The lock is still held during recovery, so RUNNING stays untouched. KILLED is recovered into
    // the capture folder and only its in-progress M4A in the exports folder is removed. OTHER has
    // no raw capture, so it is kept.
    const QList<MacCaptureResult> results = recover(folder());
    ::close(fd);

    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(fs::path(results[0].fileURL.toStdString()).parent_path(), folder());
    EXPECT_FALSE(fs::exists(exports() / "KILLED.m4a"));
    EXPECT_TRUE(fs::exists(exports() / "RUNNING.m4a"));
    EXPECT_TRUE(fs::exists(exports() / "OTHER.m4a"));
}

// Names the recovery cannot open as its own files are none of its business:
// not sized through a link, not exported, not deleted.
TEST_F(CaptureExportTest, RecoveryLeavesAloneWhatItCannotOpenAsItsOwnFile)
{
    QTemporaryDir elsewhere;
    const fs::path outside(elsewhere.path().toStdString());
    ASSERT_TRUE(writeRawCaptureFile(outside / "someone-elses.caf", sineWave(1000.0, 48000.0, 3.0), 48000.0));
    ASSERT_TRUE(test::writeGarbageFile(outside / "small.bin", 1000));
    // Symlinks (one to a full capture, one to a small file), a directory and a FIFO, all named
    // .caf, none of which is a regular file of the folder's own.
    fs::create_symlink(outside / "someone-elses.caf", folder() / "LINKED.caf");
    fs::create_symlink(outside / "small.bin", folder() / "LINKED-SMALL.caf");
    fs::create_directory(folder() / "FOLDER.caf");
    ASSERT_EQ(::mkfifo((folder() / "PIPE.caf").c_str(), 0600), 0);

    EXPECT_TRUE(recover(folder()).isEmpty());

    EXPECT_EQ(folderNames(), (std::vector<std::string>{"FOLDER.caf", "LINKED-SMALL.caf", "LINKED.caf", "PIPE.caf"}));
    EXPECT_TRUE(fs::is_symlink(folder() / "LINKED.caf"));
    // The small file behind a link is still exactly 1000 bytes, so nothing was written or
    // truncated through the link.
    EXPECT_EQ(fs::file_size(outside / "small.bin"), 1000u);
    EXPECT_TRUE(fs::exists(outside / "someone-elses.caf"));
}

TEST_F(CaptureExportTest, RecoveryOfAMissingFolderGivesNoResults)
{
    // A capture folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(recover(folder() / "never-created").isEmpty());
}

} // namespace
} // namespace corvandle::audio
