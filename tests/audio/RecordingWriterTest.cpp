/*
 * Checks that RecordingWriter moves the samples written to the input it hands out into its sink
 * while the recording runs, in order, and closes the sink at finish. Each test starts a writer,
 * takes its input once, writes, and calls finish before judging the result. A
 * MemoryAudioSink::Record shared with the sink lets the test read what arrived after the writer
 * owns the sink. StalledSink holds every write behind a gate so that the ring fills. LiveM4aTest
 * runs the same path on real files, with a CAF raw file as the sink and an M4A encoded beside it.
 */
#include "audio/CafFileWriter.h"
#include "audio/M4aExporter.h"
#include "audio/RecordingWriter.h"
#include "support/AudioFiles.h"
#include "support/MemoryAudioSink.h"
#include "support/SmallFileSystem.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace corvandle::audio {
namespace {

using test::MemoryAudioSink;

// Consecutive float values, e.g. ramp(2048, 3) is 2048, 2049, 2050, so any lost, repeated or
// reordered sample shows in a comparison; all values used here stay far below 2^24, where a float
// still holds every integer exactly.
std::vector<float> ramp(std::size_t first, std::size_t count)
{
    std::vector<float> block(count);
    std::iota(block.begin(), block.end(), static_cast<float>(first));
    return block;
}

// A raw file on a disk that has stalled: every write waits until the test
// lets it through.
class StalledSink final : public AudioSink {
public:
    // Once released the gate stays open: nothing sets open back to false, so every later write
    // goes straight through.
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        void release()
        {
            {
                // Setting the flag under the lock, before notifying, keeps a writer that has just
                // tested the predicate from missing the wake-up.
                std::lock_guard guard(lock);
                open = true;
            }
            opened.notify_all();
        }
    };

    StalledSink(std::shared_ptr<Gate> gate, std::shared_ptr<MemoryAudioSink::Record> record)
        : m_gate(std::move(gate)), m_sink(std::move(record))
    {
    }
    // Blocks the writer's own thread inside the sink, so the samples it has taken stay counted in
    // the ring until the gate is released.
    bool write(const float* samples, std::size_t count) override
    {
        std::unique_lock guard(m_gate->lock);
        m_gate->opened.wait(guard, [this] { return m_gate->open; });
        return m_sink.write(samples, count);
    }

private:
    std::shared_ptr<Gate> m_gate;
    MemoryAudioSink m_sink;
};

class RecordingWriterTest : public ::testing::Test {
protected:
    // Shared with the sink, so the test can still read the samples, the write calls and whether
    // the sink was destroyed after the writer has taken ownership of it.
    std::shared_ptr<MemoryAudioSink::Record> record = std::make_shared<MemoryAudioSink::Record>();
};

TEST_F(RecordingWriterTest, WritesEveryBufferInOrderAsTheRecordingRunsAndTheRestAtTheFinish)
{
    // Room for all six buffers: the writer frees ring space only after the
    // file has taken the samples, so a full ring here would race the wait below.
    auto writer = RecordingWriter::start(std::make_unique<MemoryAudioSink>(record), 6 * 2048);
    ASSERT_TRUE(writer);
    auto input = writer->takeInput();
    for (std::size_t at = 0; at < 3 * 2048; at += 2048)
        ASSERT_TRUE(input->write(ramp(at, 2048).data(), 2048));

    // Written while the recording runs, not only when it stops: a killed
    // process keeps it.
    EXPECT_TRUE(test::waitUntil([&] { return record->sampleCount() == 3 * 2048; }));

    for (std::size_t at = 3 * 2048; at < 6 * 2048; at += 2048)
        ASSERT_TRUE(input->write(ramp(at, 2048).data(), 2048));
    writer->finish();

    EXPECT_TRUE(record->destroyed) << "the raw file is closed by the finish";
    EXPECT_EQ(record->snapshot(), ramp(0, 6 * 2048));
    EXPECT_EQ(writer->lostBlocks(), 0u);
    EXPECT_FALSE(writer->rawWriteFailed());

    // The mixer may still hold its input for a moment: what it writes now goes nowhere.
    EXPECT_TRUE(input->write(ramp(0, 100).data(), 100));
    // A second finish leaves the record as it was: the 100 samples written after the first finish
    // are not stored.
    writer->finish();
    EXPECT_EQ(record->sampleCount(), 6 * 2048u);
}

TEST_F(RecordingWriterTest, FullRingLosesWholeBuffersAndCountsThem)
{
    auto gate = std::make_shared<StalledSink::Gate>();
    auto writer = RecordingWriter::start(std::make_unique<StalledSink>(gate, record), 5000);
    ASSERT_TRUE(writer);
    auto input = writer->takeInput();

    // The disk stalls: what is waiting stays in the ring until it is written.
    EXPECT_TRUE(input->write(ramp(0, 2048).data(), 2048));
    EXPECT_TRUE(input->write(ramp(2048, 2048).data(), 2048));
    // The stalled ring holds 2 × 2048 = 4096 of its 5000 samples, leaving 904, fewer than the 2048
    // offered.
    EXPECT_FALSE(input->write(ramp(50000, 2048).data(), 2048)) << "904 samples free: the buffer is lost whole";
    EXPECT_TRUE(input->write(ramp(4096, 900).data(), 900)) << "a smaller one still fits";
    // The 900 samples left only 4 free, so these 5 are refused too: two lost writes in all.
    EXPECT_FALSE(input->write(ramp(60000, 5).data(), 5));
    EXPECT_EQ(writer->lostBlocks(), 2u);

    gate->release();
    writer->finish();
    // 2048 + 2048 + 900 = 4996; the lost buffers begin at 50000 and 60000, outside the ramp, so
    // any part of them in the file would break the equality.
    EXPECT_EQ(record->snapshot(), ramp(0, 4996)) << "no part of a lost buffer, nothing out of order";
}

TEST_F(RecordingWriterTest, RawFileThatRefusesAWriteKeepsWhatItHadAndIsReported)
{
    auto writer = RecordingWriter::start(std::make_unique<MemoryAudioSink>(record), 10000);
    ASSERT_TRUE(writer);
    auto input = writer->takeInput();
    ASSERT_TRUE(input->write(ramp(0, 2048).data(), 2048));
    ASSERT_TRUE(test::waitUntil([&] { return record->sampleCount() == 2048; }));
    EXPECT_FALSE(writer->rawWriteFailed());

    record->failWrites = true; // the disk is full
    ASSERT_TRUE(input->write(ramp(2048, 2048).data(), 2048));
    ASSERT_TRUE(test::waitUntil([&] { return writer->rawWriteFailed(); }));
    record->failWrites = false; // space again: the file must not go on after a gap
    ASSERT_TRUE(input->write(ramp(4096, 2048).data(), 2048));
    writer->finish();

    EXPECT_EQ(record->snapshot(), ramp(0, 2048));
    // The first buffer and the refused one: after the failure the third buffer never reaches the
    // sink.
    EXPECT_EQ(record->writeCalls, 2u);
    EXPECT_TRUE(record->destroyed);
}

namespace fs = std::filesystem;

// The whole file as a byte string, so two files can be compared exactly.
std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The raw file and the M4A as the engine writes them, from real files.
class LiveM4aTest : public ::testing::Test {
protected:
    static constexpr double kRate = 48000.0;

    fs::path folder() const { return fs::path(m_dir.path().toStdString()); }

    // A ring of 10 × 48000 samples, ten seconds at kRate; the CAF raw file is the sink and the M4A
    // is written at liveTarget.
    std::unique_ptr<RecordingWriter> start(const fs::path& liveTarget)
    {
        auto raw = CafFileWriter::open(rawFile, kRate);
        EXPECT_TRUE(raw);
        return RecordingWriter::start(std::move(raw), 10 * 48000, RecordingWriter::LiveM4a{liveTarget, kRate});
    }

    // `seconds` of a tone, in microphone-sized buffers.
    static void record(AudioSink& input, double seconds)
    {
        const std::vector<float> tone = test::sineWave(440.0, kRate, seconds, 0.4f);
        for (std::size_t at = 0; at < tone.size(); at += 2048) {
            const std::size_t count = std::min<std::size_t>(2048, tone.size() - at);
            // Retries a refused write until the ring takes it, so the tone arrives whole and in
            // order at any pace of the writer; the last chunk is shorter, e.g. 2.5 s is 120000
            // samples, 58 buffers of 2048 and one of 1216.
            ASSERT_TRUE(test::waitUntil([&] { return input.write(tone.data() + at, count); }));
        }
    }

    QTemporaryDir m_dir;
    // Must stay declared after m_dir: members are initialized in declaration order and folder()
    // reads m_dir.
    const fs::path rawFile = folder() / "RAW.caf";
};

TEST_F(LiveM4aTest, IsTheSameFileAsAnExportOfTheRawFile)
{
    const fs::path live = folder() / "LIVE.m4a";
    auto writer = start(live);
    ASSERT_TRUE(writer);
    auto input = writer->takeInput();
    record(*input, 2.5);
    EXPECT_TRUE(test::waitUntil([&] { return fs::exists(live); })) << "the M4A exists while the recording runs";

    const RecordingWriter::Outcome outcome = writer->finish();

    ASSERT_TRUE(outcome.liveM4aComplete);
    EXPECT_FALSE(writer->liveM4aFailed());
    EXPECT_EQ(outcome.liveM4aSamples, test::sineWave(440.0, kRate, 2.5).size());
    struct stat info {};
    ASSERT_EQ(::lstat(live.c_str(), &info), 0);
    // The mask keeps only the permission bits, dropping the file-type bits in st_mode; lstat
    // reports the entry itself even if it is a symbolic link.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const auto raw = test::readWithLibsndfile(rawFile);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->samples.size(), test::sineWave(440.0, kRate, 2.5).size());
    const fs::path exported = folder() / "EXPORTED.m4a";
    ASSERT_TRUE(M4aExporter::exportToM4a(rawFile, exported).hasValue());
    EXPECT_EQ(bytesOf(live), bytesOf(exported)) << "same encoder, same settings, same container";
}

TEST_F(LiveM4aTest, ThatFailsIsRemovedWhileTheRawFileKeepsEverything)
{
    // 16 KiB, well under the AAC five seconds make, so the live M4A runs out of space while the
    // raw file, in the temporary folder, does not.
    test::SmallFileSystem disk(16 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const fs::path live = fs::path(disk.path().toStdString()) / "LIVE.m4a";
    auto writer = start(live);
    ASSERT_TRUE(writer);
    auto input = writer->takeInput();
    record(*input, 5.0); // about 60 KB of AAC
    EXPECT_TRUE(test::waitUntil([&] { return writer->liveM4aFailed(); })) << "told while the recording runs";

    const RecordingWriter::Outcome outcome = writer->finish();

    EXPECT_FALSE(outcome.liveM4aComplete);
    EXPECT_FALSE(fs::exists(live));
    EXPECT_FALSE(writer->rawWriteFailed());
    const auto raw = test::readWithLibsndfile(rawFile);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->samples.size(), test::sineWave(440.0, kRate, 5.0).size());
}

TEST_F(LiveM4aTest, ThatCannotBeCreatedLeavesTheRawFileAlone)
{
    // The folder "missing" is never created, so the M4A cannot be opened at all.
    auto writer = start(folder() / "missing" / "LIVE.m4a");
    ASSERT_TRUE(writer);
    auto input = writer->takeInput();
    record(*input, 1.0);

    EXPECT_FALSE(writer->finish().liveM4aComplete);
    EXPECT_TRUE(writer->liveM4aFailed());
    const auto raw = test::readWithLibsndfile(rawFile);
    ASSERT_TRUE(raw.has_value());
    // One second at 48000 Hz.
    EXPECT_EQ(raw->samples.size(), 48000u);
}

} // namespace
} // namespace corvandle::audio
