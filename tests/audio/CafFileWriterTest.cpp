/*
 * These tests drive CafFileWriter::open(path, rate), which yields a writer (or nothing on failure)
 * whose write(samples, count) appends mono float samples; destroying the writer releases its
 * flock. Results are read back through libsndfile. The tests cover the format, 0600 permissions
 * and the lock while open, the rule that the final name appears only by rename, a header readable
 * mid-recording, refusal of bad targets and rates, and a file that survives a writer killed with
 * SIGKILL.
 */
#include "audio/CafFileWriter.h"
#include "support/AudioFiles.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn is passed this so the helper inherits the test's environment.
extern char** environ;

namespace corvandle::audio {
namespace {

namespace fs = std::filesystem;

class CafFileWriterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // dir is declared first, so it already exists when this path is built from dir.path().
    fs::path file = fs::path(dir.path().toStdString()) / "capture.caf";

    // Whether another open file description could take the writer's lock now.
    bool lockIsFree(const fs::path& path) const
    {
        // A fresh open gives a separate open file description, so flock conflicts with the
        // writer's lock even inside this process. A missing file reports false.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // LOCK_NB keeps the probe from blocking, and closing the descriptor drops any lock it
        // took.
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }

    static std::string bytesOf(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A missing file reads as an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(CafFileWriterTest, WritesMonoFloatLittleEndianCafPrivatelyAndLocked)
{
    // With umask 0, the mode check sees exactly the mode the writer asks for. The old mask is
    // restored right after open.
    const mode_t previous = ::umask(0);
    auto writer = CafFileWriter::open(file, 44100.0);
    ::umask(previous);
    ASSERT_TRUE(writer);

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_FALSE(lockIsFree(file));

    const std::vector<float> first{0.5f, -0.25f, 0.125f};
    const std::vector<float> second(4096, -0.75f);
    EXPECT_TRUE(writer->write(first.data(), first.size()));
    EXPECT_TRUE(writer->write(second.data(), second.size()));
    // A zero-length write with a null pointer must still succeed.
    EXPECT_TRUE(writer->write(nullptr, 0));
    // Destroying the writer must release the lock.
    writer.reset();
    EXPECT_TRUE(lockIsFree(file));

    const auto contents = test::readWithLibsndfile(file);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->format, SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE);
    EXPECT_EQ(contents->channels, 1);
    EXPECT_EQ(contents->sampleRate, 44100);
    std::vector<float> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(contents->samples, expected);
    // This searches every byte of the file, not just the chunk headers.
    EXPECT_EQ(bytesOf(file).find("peak"), std::string::npos) << "no PEAK chunk";
}

// A recovery running while a recording starts must never find the new raw
// file under its own name before it is locked: it would take it for one left
// behind by a crash.
TEST_F(CafFileWriterTest, RawFileAppearsUnderItsNameOnlyOnceLocked)
{
    // The watch is set before open, so every create and rename in the folder during open is
    // queued. Non-blocking lets the read loop end once the queue is empty.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().toLocal8Bit().constData(), IN_CREATE | IN_MOVED_TO), 0);

    auto writer = CafFileWriter::open(file, 48000.0);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(lockIsFree(file));

    std::vector<std::pair<std::uint32_t, std::string>> events;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            events.emplace_back(event->mask, event->len ? event->name : "");
            // Each event is a fixed header followed by len bytes of name. A len of zero means no
            // name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    ASSERT_FALSE(events.empty());
    for (const auto& [mask, name] : events) {
        if (name == file.filename().string()) {
            EXPECT_TRUE(mask & IN_MOVED_TO) << "renamed into place, never created there";
        } else {
            EXPECT_TRUE(name.front() == '.' && !name.ends_with(".caf")) << name << ": a name recovery would take";
        }
    }
    // Exactly one entry is left, so any temporary name used before the rename is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()), 1)
        << "nothing else left behind";
}

TEST_F(CafFileWriterTest, HeaderFollowsTheDataWhileTheFileIsOpen)
{
    auto writer = CafFileWriter::open(file, 48000.0);
    ASSERT_TRUE(writer);
    const std::vector<float> block(2048, 0.25f);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer->write(block.data(), block.size()));

    // The file is read while the writer is still open, with nothing closed in between. All 3 ×
    // 2048 = 6144 samples must already be visible.
    const auto contents = test::readWithLibsndfile(file);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->samples.size(), 3u * 2048u);
}

TEST_F(CafFileWriterTest, RefusesWhatItCannotCreateAndLeavesNothingBehind)
{
    {
        std::ofstream existing(file, std::ios::binary);
        existing << "an earlier recording";
    }
    const fs::path missingFolder = fs::path(dir.path().toStdString()) / "missing" / "capture.caf";
    const fs::path fresh = fs::path(dir.path().toStdString()) / "fresh.caf";
    const fs::path link = fs::path(dir.path().toStdString()) / "link.caf";
    // The link points at a path that does not exist yet. Following it would create fresh.caf,
    // which the final check rules out.
    fs::create_symlink(fresh, link);

    EXPECT_FALSE(CafFileWriter::open(file, 48000.0)) << "an existing file is never overwritten";
    EXPECT_EQ(bytesOf(file), "an earlier recording");
    EXPECT_FALSE(CafFileWriter::open(missingFolder, 48000.0));
    EXPECT_FALSE(CafFileWriter::open(link, 48000.0)) << "a planted link is not followed";
    for (double rate : {0.0, -48000.0, std::nan("")})
        EXPECT_FALSE(CafFileWriter::open(fresh, rate)) << rate;
    // This covers both the link and the invalid rates: none of them may create fresh.caf.
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(CafFileWriterTest, KilledWriterLeavesAReadableFileWithWhatItWrote)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's stdout becomes the pipe, and its copy of the read end is closed. The parent
    // closes its own write end, so an early exit of the helper ends the read with EOF.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string helper = CORVANDLE_CAF_WRITER_CHILD;
    const std::string path = file.string();
    const std::string blocks = "37";
    char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(path.c_str()),
                    const_cast<char*>(blocks.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, helper.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    std::string reported;
    char c;
    // The helper prints the number of samples it wrote, ending with a newline. The test waits for
    // that line before killing it.
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        reported += c;
    ::close(out[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by signal shows the helper was still running when killed, rather than having exited on
    // its own.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the helper failed before it was killed: " << status;
    ASSERT_EQ(reported, std::to_string(37 * 2048));

    EXPECT_TRUE(lockIsFree(file)) << "the lock dies with the process";
    const auto contents = test::readWithLibsndfile(file);
    ASSERT_TRUE(contents);
    const std::size_t written = 37 * 2048;
    // 37 × 2048 = 75776 samples were reported. The file must hold between 73728 and 75776, so at
    // most the final block may be missing.
    EXPECT_GE(contents->samples.size(), written - 2048);
    EXPECT_LE(contents->samples.size(), written);
    // Each sample must equal its index divided by a million, so any gap or reordering fails at its
    // index.
    for (std::size_t i = 0; i < contents->samples.size(); ++i)
        ASSERT_EQ(contents->samples[i], static_cast<float>(i) / 1e6f) << i;
}

} // namespace
} // namespace corvandle::audio
