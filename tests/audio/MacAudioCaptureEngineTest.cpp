/*
 * Drives MacAudioCaptureEngine through FakeCaptureBackend and FakeClock while it writes real raw
 * files and M4A exports under a private temporary folder. The CaptureEngineTest fixture builds the
 * engine from its folders, runs starts and stops to completion with test::awaitTask, and inspects
 * what is left on disk: raw files and their flock locks, the live or exported M4A, and the decoded
 * audio's length and tones. Problems and levels are observed by calling levelTimerFired by hand
 * after delivering audio and advancing the clock. Parameterised suites feed tables of cases, each
 * named by its label through PrintTo and the instantiation's name generator.
 */
#include "audio/MacAudioCaptureEngine.h"
#include "common/StrictJson.h"

#include "audio/CaptureExport.h"
#include "common/Texts.h"

#include "AudioFiles.h"
#include "FakeCaptureBackend.h"
#include "FakeClock.h"
#include "Goertzel.h"
#include "SmallFileSystem.h"
#include "support/AwaitTask.h"
#include "support/BusyThreadPool.h"
#include "support/WaitUntil.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace corvandle::audio {
namespace {

namespace fs = std::filesystem;
using CaptureError = MacAudioCaptureEngine::CaptureError;
using StartError = MacAudioCaptureEngine::StartError;
using test::FakeCaptureBackend;
using test::FakeClock;

// Raw files and exports go to real folders of a private temporary folder; the
// audio comes from the fake backend, the time from the fake clock.
class CaptureEngineTest : public ::testing::Test {
protected:
    // Every test gets its own QTemporaryDir, so the capture and export folders of two tests never
    // collide.
    fs::path root() const { return fs::path(m_dir.path().toStdString()); }
    // Neither folder is created here; whatever exists at these paths when the engine runs is made
    // by the engine or placed by a test to block it.
    MacAudioCaptureEngine::Folders folders() const { return {root() / "ActiveCapture", root() / "Exports"}; }

    // Defaults ask for both sources and the system default microphone; the engine's asynchronous
    // start is run to its Expected result before returning.
    Expected<void, StartError> start(bool systemAudio = true, bool microphone = true,
                                     std::optional<AudioDeviceID> device = std::nullopt)
    {
        return test::awaitTask(m_engine.startCapture(systemAudio, microphone, device));
    }
    // Empty when the stop has nothing to hand on, as after an idle stop, a failed start or a
    // vanished raw file.
    std::optional<MacCaptureResult> stop() { return test::awaitTask(m_engine.stopCapture()); }

    std::vector<fs::path> filesIn(const fs::path& folder) const
    {
        std::vector<fs::path> files;
        // The error_code overload turns a missing folder into an empty list instead of an
        // exception; the listing order is whatever the directory yields.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            files.push_back(entry.path());
        return files;
    }
    std::vector<fs::path> rawFiles() const { return filesIn(folders().capture); }

    // Whether some open file description holds the raw file's lock.
    static bool isLocked(const fs::path& file)
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        // A file that cannot be opened, including a missing one, counts as unlocked.
        if (fd < 0)
            return false;
        // flock locks belong to the open file description, so a non-blocking exclusive request
        // fails while the engine's descriptor holds one; any failure is read as locked, and a lock
        // won here is dropped by the close below.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return locked;
    }

    // Checks both the engine's published state and the backend's flags, so a stop or failed start
    // must both reset the readings and release the microphone and tap.
    void expectIdle() const
    {
        EXPECT_FALSE(m_engine.isRecording());
        EXPECT_FALSE(m_engine.isPaused());
        EXPECT_EQ(m_engine.elapsedSeconds(), 0.0);
        EXPECT_EQ(m_engine.micLevel(), 0.0f);
        EXPECT_EQ(m_engine.systemAudioLevel(), 0.0f);
        EXPECT_FALSE(m_engine.systemAudioTapActive());
        EXPECT_FALSE(m_backend.microphoneOpen);
        EXPECT_FALSE(m_backend.systemAudioTapRunning);
    }

    QTemporaryDir m_dir;
    FakeCaptureBackend m_backend;
    FakeClock m_clock;
    // Declared last so the folder, backend and clock exist before the engine is built (folders()
    // reads m_dir) and outlive it when the fixture is destroyed.
    MacAudioCaptureEngine m_engine{m_backend, m_clock, folders()};
};

TEST_F(CaptureEngineTest, StartsWithThePublishedDefaults)
{
    expectIdle();
    EXPECT_TRUE(m_engine.captureSystemAudio());
    EXPECT_TRUE(m_engine.captureMicrophone());
    EXPECT_FALSE(m_engine.lastWarning().has_value());
}

TEST_F(CaptureEngineTest, RecordsBothSourcesAndHandsOnAnM4aOfTheRunningTime)
{
    // Device 7 must reach the backend unchanged, as the openedDevice check shows.
    ASSERT_TRUE(start(true, true, 7).hasValue());

    EXPECT_TRUE(m_engine.isRecording());
    EXPECT_TRUE(m_engine.systemAudioTapActive());
    EXPECT_EQ(m_backend.openedDevice, std::optional<AudioDeviceID>(7));
    EXPECT_EQ(m_backend.tapMicrophoneRate, 48000.0);
    const auto raw = rawFiles();
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_TRUE(isLocked(raw[0]));
    // The raw file's stem must parse as a non-null UUID; it later has to match the result's
    // captureID.
    EXPECT_EQ(QUuid::fromString(QString::fromStdString(raw[0].stem().string())).isNull(), false);
    EXPECT_EQ(raw[0].extension(), ".caf");

    // 1.5 s of audio in 2048-sample buffers: each buffer's worth of system
    // audio is queued just before the microphone buffer that consumes it.
    const fs::path rawFile = raw[0];
    const auto mic = test::sineWave(880.0, 48000.0, 1.5, 0.3f);
    const auto system = test::sineWave(440.0, 48000.0, 1.5, 0.3f);
    // 1.5 s at 48000 Hz is 72000 samples; the loop delivers 35 whole buffers (71680 samples, about
    // 1.49 s) and drops the last 320.
    for (std::size_t at = 0; at + 2048 <= mic.size(); at += 2048) {
        m_backend.deliverSystemAudio(std::span(system).subspan(at, 2048), 0.2f);
        m_backend.deliverMicrophone({mic.begin() + at, mic.begin() + at + 2048});
    }
    // The clock runs 2.5 s although only about 1.49 s of audio arrived: the result's duration
    // follows the running time, the decoded length follows the audio.
    m_clock.advance(2.5);

    const auto result = stop();

    ASSERT_TRUE(result.has_value());
    EXPECT_DOUBLE_EQ(result->duration, 2.5);
    EXPECT_TRUE(result->capturedSystemAudio);
    EXPECT_TRUE(result->capturedMicrophone);
    const fs::path file = result->fileURL.toStdString();
    EXPECT_EQ(file.parent_path(), folders().exports);
    // Masking with perms::all drops type bits, so the export folder must be exactly owner read,
    // write and execute.
    EXPECT_EQ(fs::status(folders().exports).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(file.extension(), ".m4a");
    // The raw file stays, unlocked, for the library to remove once it has the recording.
    EXPECT_EQ(rawFiles(), std::vector<fs::path>{rawFile});
    EXPECT_FALSE(isLocked(rawFile));
    EXPECT_EQ(fs::path(result->rawCaptureFile.toStdString()), rawFile);
    EXPECT_EQ(uuidText(result->captureID), QString::fromStdString(rawFile.stem().string()));
    expectIdle();

    const auto audio = test::decodeAudioFile(file);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->codec, QStringLiteral("aac"));
    // About 1.49 s was delivered; the 0.1 tolerance allows 1.35 to 1.55 s after encoding.
    EXPECT_NEAR(audio->seconds(), 1.45, 0.1);
    // 16384 samples from sample 24000 (0.5 s in) lie wholly inside the audio; both tones above
    // 0.01 show the mix holds both sources.
    const std::span<const float> middle(audio->samples.data() + 24000, 16384);
    EXPECT_GT(test::tonePower(middle, 880.0, 48000.0), 0.01);
    EXPECT_GT(test::tonePower(middle, 440.0, 48000.0), 0.01);
}

TEST_F(CaptureEngineTest, StopWhoseExportFailsHandsOnTheRawFile)
{
    ASSERT_TRUE(test::writeGarbageFile(folders().exports, 10)); // a file where the export folder belongs
    ASSERT_TRUE(start().hasValue());
    m_backend.deliverMicrophone(test::sineWave(880.0, 48000.0, 1.0));
    m_clock.advance(1.5);
    const auto raw = rawFiles();

    const auto result = stop();

    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(raw.size(), 1u);
    // With no export possible, the raw file itself is handed on and rawCaptureFile stays empty so
    // nothing deletes it.
    EXPECT_EQ(fs::path(result->fileURL.toStdString()), raw[0]);
    EXPECT_TRUE(result->rawCaptureFile.isEmpty()) << "the file handed on is the raw file itself";
    EXPECT_EQ(uuidText(result->captureID), QString::fromStdString(raw[0].stem().string()));
    EXPECT_DOUBLE_EQ(result->duration, 1.5);
    EXPECT_FALSE(isLocked(raw[0]));
    const auto audio = test::decodeAudioFile(raw[0]);
    ASSERT_TRUE(audio.has_value());
    // One second of audio was delivered while the clock ran 1.5 s, and the decoded raw file holds
    // only the audio.
    EXPECT_NEAR(audio->seconds(), 1.0, 0.05);
}

// The live M4A of the running recording: named like its raw file.
fs::path liveM4aOf(const fs::path& raw, const fs::path& exports)
{
    // For example ActiveCapture/<id>.caf gives Exports/<id>.m4a; the filename is copied because
    // replace_extension changes its argument.
    return exports / fs::path(raw.filename()).replace_extension(".m4a");
}

// Whether an M4A has its index (written last, when it is finished).
bool hasIndex(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file; a file that cannot be opened yields an empty string and so reads as
    // unfinished.
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return bytes.find("moov") != std::string::npos;
}

ino_t inodeOf(const fs::path& file)
{
    struct stat info {};
    // A failed stat gives inode 0.
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(CaptureEngineTest, TheM4aIsWrittenAsTheRecordingRunsAndOnlyFinishedByTheStop)
{
    ASSERT_TRUE(start().hasValue());
    const fs::path live = liveM4aOf(rawFiles().at(0), folders().exports);
    ASSERT_TRUE(test::waitUntil([&] { return fs::exists(live); }));
    // Recorded once the live file exists, so the later comparison shows the stop finished this
    // very file instead of putting a new one in its place.
    const ino_t written = inodeOf(live);
    m_backend.deliverMicrophone(test::sineWave(880.0, 48000.0, 2.0));
    m_clock.advance(2.0);

    const auto result = stop();

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(fs::path(result->fileURL.toStdString()), live);
    EXPECT_EQ(inodeOf(live), written) << "the file written during the recording, not a new export";
    // The raw file is kept after the stop, alongside the finished live M4A.
    EXPECT_EQ(rawFiles().size(), 1u) << "kept until the library has the recording";
    const auto audio = test::decodeAudioFile(live);
    ASSERT_TRUE(audio.has_value());
    EXPECT_NEAR(audio->seconds(), 2.0, 0.05);
}

struct LiveFailureCase {
    const char* label;
    bool blockExportFolderAtStart; // the live M4A cannot even be created
    bool removeLiveM4aMidway;      // someone clears the folder while it is written
};

void PrintTo(const LiveFailureCase& c, std::ostream* os) { *os << c.label; }

class LiveM4aFailure : public CaptureEngineTest, public ::testing::WithParamInterface<LiveFailureCase> {};

// Whenever the live M4A fails, the stop makes the M4A from the raw file.
TEST_P(LiveM4aFailure, StopExportsTheRawFileInstead)
{
    const LiveFailureCase& c = GetParam();
    if (c.blockExportFolderAtStart) {
        // A plain file at the export folder's path keeps the live M4A from ever being created.
        ASSERT_TRUE(test::writeGarbageFile(folders().exports, 10));
    }
    ASSERT_TRUE(start().hasValue());
    const fs::path raw = rawFiles().at(0);
    const fs::path live = liveM4aOf(raw, folders().exports);
    m_backend.deliverMicrophone(test::sineWave(880.0, 48000.0, 1.0));
    if (c.removeLiveM4aMidway) {
        // Waits for the live file first, so the removal hits a file the engine is writing.
        ASSERT_TRUE(test::waitUntil([&] { return fs::exists(live); }));
        fs::remove(live);
    }
    // The second second of audio arrives after the removal, so only the raw file holds the full 2
    // s.
    m_backend.deliverMicrophone(test::sineWave(880.0, 48000.0, 1.0));
    if (c.blockExportFolderAtStart)
        fs::remove(folders().exports); // the folder can be made by the stop
    m_clock.advance(2.0);

    const auto result = stop();

    ASSERT_TRUE(result.has_value());
    // Whichever way the live file failed, the stop's export lands under the live file's name and
    // the raw file is reported for removal.
    EXPECT_EQ(fs::path(result->fileURL.toStdString()), live);
    EXPECT_EQ(fs::path(result->rawCaptureFile.toStdString()), raw);
    const auto audio = test::decodeAudioFile(live);
    ASSERT_TRUE(audio.has_value());
    EXPECT_NEAR(audio->seconds(), 2.0, 0.05) << "all of the recording, from the raw file";
}

INSTANTIATE_TEST_SUITE_P(Failures, LiveM4aFailure,
                         ::testing::Values(LiveFailureCase{"CannotBeCreated", true, false},
                                           LiveFailureCase{"RemovedWhileWritten", false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CaptureEngineTest, StartLeavesTheMainThreadFreeWhileTheSoundServerAnswers)
{
    // The sound server answers only once the main thread has handled an event
    // posted after the start began (or gives up after a generous while).
    std::atomic<bool> mainThreadTurned{false};
    bool mainThreadWasFree = false;
    // Runs inside the backend's microphone open and polls every millisecond, for at most 10 s,
    // whether the main thread has run the posted event; the result is read only after the start
    // completes.
    m_backend.whileOpeningMicrophone = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!mainThreadTurned && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mainThreadWasFree = mainThreadTurned;
    };
    // A zero-delay single shot runs only when this thread processes its events, which it can do
    // only if the start does not block it.
    QTimer::singleShot(0, [&] { mainThreadTurned = true; });
    std::vector<std::string> published;
    QObject::connect(&m_engine, &MacAudioCaptureEngine::lastWarningChanged, [&] { published.push_back("warning"); });
    QObject::connect(&m_engine, &MacAudioCaptureEngine::systemAudioTapActiveChanged, [&] { published.push_back("tap"); });
    QObject::connect(&m_engine, &MacAudioCaptureEngine::isRecordingChanged, [&] { published.push_back("recording"); });
    // With the tap unavailable the start publishes its warning and never the tap change, so the
    // expected signal order has no "tap" entry.
    m_backend.systemAudioTapAvailable = false;

    ASSERT_TRUE(start().hasValue());

    EXPECT_TRUE(mainThreadWasFree);
    // Opening and starting the microphone both happened on another thread.
    EXPECT_NE(m_backend.openedOnThread, QThread::currentThread());
    EXPECT_NE(m_backend.startedOnThread, QThread::currentThread());
    EXPECT_EQ(published, (std::vector<std::string>{"warning", "recording"})) << "in the start's order";
    EXPECT_TRUE(m_engine.isRecording());
}

TEST_F(CaptureEngineTest, EngineClosedWhileTheSoundServerAnswersEndsTheStartQuietly)
{
    // A second engine on the heap, sharing the fixture's backend, so it can be destroyed while its
    // start is still waiting on the backend.
    auto engine = std::make_unique<MacAudioCaptureEngine>(m_backend, m_clock, folders());
    // The 100 ms delay keeps the open in progress when the engine is reset below.
    m_backend.whileOpeningMicrophone = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    auto starting = engine->startCapture(true, true, std::nullopt);

    engine.reset(); // waits for the sound server's answer, then lets everything go

    // The start task outlives its engine and must end with an error, with neither stream left
    // running.
    const auto started = test::awaitTask(std::move(starting));
    EXPECT_FALSE(started.hasValue());
    EXPECT_FALSE(m_backend.microphoneRunning);
    EXPECT_FALSE(m_backend.systemAudioTapRunning);
}

using Problem = MacAudioCaptureEngine::RecordingProblem;

// The interface language for one scope; the test main's English afterwards.
class InstalledLanguage {
public:
    // EXPECT inside the constructor records a failed install in the test that made the object.
    explicit InstalledLanguage(texts::Language language) { EXPECT_TRUE(texts::install(language)); }
    // Restores English even when the test body fails, since the destructor runs on every exit.
    ~InstalledLanguage() { texts::install(texts::Language::English); }
    InstalledLanguage(const InstalledLanguage&) = delete;
    InstalledLanguage& operator=(const InstalledLanguage&) = delete;
};

struct ProblemCase {
    const char* label;
    // Applied to the backend after the first tick has shown both streams healthy.
    std::function<void(FakeCaptureBackend&)> cause;
    Problem expected;
    texts::Language language;
    bool microphoneEnded;
    bool systemAudioEnded;
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.label; }

class RecordingProblems : public CaptureEngineTest, public ::testing::WithParamInterface<ProblemCase> {};

// Noticed by the tick, told in the interface's language, and the recording
// still stops into a result with everything it captured. A stream that has
// ended reads silent, and an ended tap inactive; where the microphone's stream
// ended, the result lasts as long as the audio it kept, not the running time.
TEST_P(RecordingProblems, AreToldAndTheRecordingKeepsWhatItHas)
{
    const ProblemCase& c = GetParam();
    const InstalledLanguage language(c.language);
    // Starts with both sources, then establishes a healthy baseline: 1.5 s of microphone, some
    // system audio, no warning and positive levels, so later zeros come only from the cause.
    ASSERT_TRUE(start().hasValue());
    m_backend.deliverMicrophone(test::sineWave(880.0, 48000.0, 1.5));
    m_backend.deliverSystemAudio(std::vector<float>(480, 0.1f), 0.1f);
    m_clock.advance(1.5);
    m_engine.levelTimerFired();
    EXPECT_FALSE(m_engine.lastWarning().has_value());
    ASSERT_GT(m_engine.micLevel(), 0.0f);
    ASSERT_GT(m_engine.systemAudioLevel(), 0.0f);

    c.cause(m_backend);
    // Running time is now 1.5 + 3.5 = 5.0 s, which the result reports unless the microphone ended,
    // when it reports the 1.5 s of audio kept.
    m_clock.advance(3.5); // the user notices later
    m_engine.levelTimerFired();

    EXPECT_EQ(m_engine.lastWarningText(), MacAudioCaptureEngine::recordingProblemText(c.expected));
    EXPECT_TRUE(m_engine.isRecording()) << "the user decides when to stop";
    EXPECT_EQ(m_engine.micLevel() == 0.0f, c.microphoneEnded);
    EXPECT_EQ(m_engine.systemAudioLevel() == 0.0f, c.systemAudioEnded);
    EXPECT_EQ(m_engine.systemAudioTapActive(), !c.systemAudioEnded);
    const auto result = stop();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->capturedSystemAudio) << "the recording has system audio until the tap ended";
    EXPECT_DOUBLE_EQ(result->duration, c.microphoneEnded ? 1.5 : 5.0);
    const auto audio = test::decodeAudioFile(result->fileURL.toStdString());
    ASSERT_TRUE(audio.has_value());
    // Only 1.5 s of microphone audio was ever delivered, so every case decodes to about 1.5 s.
    EXPECT_NEAR(audio->seconds(), 1.5, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Problems, RecordingProblems,
    ::testing::Values(
        ProblemCase{"MicrophoneStreamEnded", [](FakeCaptureBackend& b) { b.failMicrophone(); },
                    Problem::microphoneStopped, texts::Language::English, true, false},
        ProblemCase{"MicrophoneStreamEndedInChinese", [](FakeCaptureBackend& b) { b.failMicrophone(); },
                    Problem::microphoneStopped, texts::Language::SimplifiedChinese, true, false},
        ProblemCase{"SystemAudioStreamEnded", [](FakeCaptureBackend& b) { b.failSystemAudio(); },
                    Problem::systemAudioStopped, texts::Language::English, false, true},
        // The sound server went away: both streams end, the worse is told.
        ProblemCase{"BothStreamsEnded",
                    [](FakeCaptureBackend& b) {
                        // Both streams fail, system audio first; the expected text is still the
                        // microphone's.
                        b.failSystemAudio();
                        b.failMicrophone();
                    },
                    Problem::microphoneStopped, texts::Language::SimplifiedChinese, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CaptureEngineTest, AWorseProblemReplacesTheWarningAndALesserOneDoesNot)
{
    // Without the tap the start itself leaves the system audio warning, which the microphone
    // problem then replaces.
    m_backend.systemAudioTapAvailable = false;
    ASSERT_TRUE(start().hasValue());
    EXPECT_EQ(m_engine.lastWarningText(), MacAudioCaptureEngine::kSystemAudioWarning);

    m_backend.failMicrophone();
    m_engine.levelTimerFired();
    const QString microphone = MacAudioCaptureEngine::recordingProblemText(Problem::microphoneStopped);
    EXPECT_EQ(m_engine.lastWarningText(), microphone);

    int changes = 0;
    // Connected only after the replacement, so it counts changes from the second tick alone.
    QObject::connect(&m_engine, &MacAudioCaptureEngine::lastWarningChanged, [&] { ++changes; });
    m_engine.levelTimerFired();
    EXPECT_EQ(changes, 0) << "told once";

    // The next start begins without a warning.
    ASSERT_TRUE(stop().has_value());
    // A new start with the tap available must clear the old microphone problem as well.
    m_backend.systemAudioTapAvailable = true;
    ASSERT_TRUE(start().hasValue());
    m_engine.levelTimerFired();
    EXPECT_FALSE(m_engine.lastWarning().has_value());
}

struct FullDiskCase {
    const char* label;
    bool dataFolderFull; // the raw file's
    bool cacheFolderFull; // the live M4A's and the stop's export
    std::optional<Problem> told;
    bool keepsAll;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.label; }

class FullDisk : public CaptureEngineTest, public ::testing::WithParamInterface<FullDiskCase> {};

// The raw file and the live M4A on small file systems that fill up under the
// recording: the warning tells whether the recording goes on, and the result
// tells how much the file it hands on really holds.
TEST_P(FullDisk, WarningAndResultTellWhatIsKept)
{
    const FullDiskCase& c = GetParam();
    // About 2.7 s of raw audio fit on the data disk.
    test::SmallFileSystem dataDisk(512 * 1024);
    // The cache disk is 64 KiB and is only filled in the cases where the cache folder is full.
    test::SmallFileSystem cacheDisk(64 * 1024);
    // Mounting may need rights the test run lacks, so the case is skipped rather than failed.
    if (!dataDisk.isMounted() || !cacheDisk.isMounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    if (c.cacheFolderFull)
        cacheDisk.fill();
    // Each folder lives on its small disk only when that disk is the full one, otherwise under the
    // temporary folder; a local engine is built because the fixture's uses fixed folders.
    const fs::path data = c.dataFolderFull ? fs::path(dataDisk.path().toStdString()) : root();
    const fs::path cache = c.cacheFolderFull ? fs::path(cacheDisk.path().toStdString()) : root();
    MacAudioCaptureEngine engine(m_backend, m_clock, {data / "ActiveCapture", cache / "Exports"});
    ASSERT_TRUE(test::awaitTask(engine.startCapture(false, true, std::nullopt)).hasValue());

    // Eight half-second buffers make 4.0 s of audio, matching the 4.0 s the clock advances.
    for (int i = 0; i < 8; ++i)
        m_backend.deliverMicrophone(test::sineWave(880.0, 48000.0, 0.5));
    m_clock.advance(4.0);
    if (c.told) {
        // Keeps ticking until the expected warning appears or waitUntil gives up, since the write
        // failure may be noticed only some ticks later.
        EXPECT_TRUE(test::waitUntil([&] {
            engine.levelTimerFired();
            return engine.lastWarningText() == MacAudioCaptureEngine::recordingProblemText(*c.told);
        })) << engine.lastWarningText().toStdString();
    } else {
        // Where nothing is expected, one tick after all the audio must leave no warning.
        engine.levelTimerFired();
        EXPECT_FALSE(engine.lastWarning().has_value()) << engine.lastWarningText().toStdString();
    }
    EXPECT_TRUE(engine.isRecording());

    const auto result = test::awaitTask(engine.stopCapture());
    ASSERT_TRUE(result.has_value());
    const auto audio = test::decodeAudioFile(result->fileURL.toStdString());
    ASSERT_TRUE(audio.has_value());
    // keepsAll cases must hold all 4 s both in the result and in the decoded file.
    if (c.keepsAll) {
        EXPECT_DOUBLE_EQ(result->duration, 4.0);
        EXPECT_NEAR(audio->seconds(), 4.0, 0.05);
    } else {
        // Otherwise the file is shorter than the running time, and the duration is the file's
        // length within 10 ms.
        EXPECT_LT(audio->seconds(), 3.5);
        EXPECT_NEAR(result->duration, audio->seconds(), 0.01) << "what the file holds, not the running time";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FullDisk,
    ::testing::Values(
        // The live M4A takes everything: the recording goes on, only its
        // crash-safe copy has stopped.
        FullDiskCase{"DataFolderFull", true, false, Problem::crashSafeCopyStopped, true},
        // The raw file has everything; the M4A is made from it, or it is handed on.
        FullDiskCase{"CacheFolderFull", false, true, std::nullopt, true},
        FullDiskCase{"BothFull", true, true, Problem::diskWriteFailed, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RecordingProblemTexts, AreClearInBothLanguages)
{
    const struct {
        Problem problem;
        const char* english;
        const char* chinese;
    } cases[] = {
        {Problem::systemAudioStopped, "System audio stopped — the recording goes on with the microphone only.",
         "系统音频已中断，录音将只继续录制麦克风。"},
        {Problem::audioLost, "The disk could not keep up with the recording, so a moment of audio was lost.",
         "磁盘写入跟不上录音，有一小段音频丢失了。"},
        {Problem::crashSafeCopyStopped,
         "The recording goes on without its crash-safe copy, which can no longer be written to the disk (it may be "
         "full).",
         "录音仍在继续，但已无法写入它的防崩溃备份（磁盘可能已满）。"},
        {Problem::microphoneStopped,
         "The microphone stopped sending sound (it may have been unplugged, or the sound server restarted). What was "
         "recorded until now is kept: stop the recording to save it.",
         "麦克风已停止传送声音（可能已被拔出，或声音服务已重启）。到目前为止录下的内容都会保留，请停止录音以保存。"},
        {Problem::diskWriteFailed,
         "The recording can no longer be written to the disk (it may be full). What was recorded until now is kept.",
         "录音无法再写入磁盘（磁盘可能已满）。到目前为止录下的内容都会保留。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MacAudioCaptureEngine::recordingProblemText(c.problem), QString::fromUtf8(c.english));
        // Made inside the loop body, so each iteration's English check runs after the previous
        // iteration's object has put English back.
        const InstalledLanguage chinese(texts::Language::SimplifiedChinese);
        EXPECT_EQ(MacAudioCaptureEngine::recordingProblemText(c.problem), QString::fromUtf8(c.chinese));
    }
}

// A recovery (of another launch, or this one's start-up) never takes a
// recording's files while its stop is still at work on them.
TEST_F(CaptureEngineTest, RecoveryDuringAStopLeavesTheRecordingAlone)
{
    ASSERT_TRUE(start().hasValue());
    const fs::path live = liveM4aOf(rawFiles().at(0), folders().exports);
    m_backend.deliverMicrophone(test::sineWave(880.0, 48000.0, 1.5));
    m_clock.advance(1.5);

    // The stop waits for its files on a worker; it goes on only when this
    // thread returns to the event loop. Catch it with both files finished.
    auto stopping = m_engine.stopCapture();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 5 ms, for at most 30 s, for the live M4A's index to be written.
    while (!hasIndex(live) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(hasIndex(live));
    // Run over the recording's own folders while its stop has not resumed; it must find nothing to
    // recover.
    const QList<MacCaptureResult> recovered = CaptureExport::recoverFolder(folders().capture, folders().exports);

    EXPECT_TRUE(recovered.isEmpty());
    const auto result = test::awaitTask(std::move(stopping));
    ASSERT_TRUE(result.has_value());
    const auto audio = test::decodeAudioFile(result->fileURL.toStdString());
    ASSERT_TRUE(audio.has_value());
    // After the recovery left it alone, the stop still yields the full 1.5 s.
    EXPECT_NEAR(audio->seconds(), 1.5, 0.05);
}

TEST_F(CaptureEngineTest, StartWhileRecordingOnlyTakesTheNewSwitches)
{
    ASSERT_TRUE(start(true, true).hasValue());
    const auto raw = rawFiles();

    // A start while recording succeeds but opens nothing: the backend saw one open, no device 3,
    // and the microphone keeps capturing.
    EXPECT_TRUE(start(false, false, 3).hasValue());

    EXPECT_FALSE(m_engine.captureSystemAudio());
    EXPECT_FALSE(m_engine.captureMicrophone());
    EXPECT_TRUE(m_engine.isRecording());
    EXPECT_EQ(m_backend.microphoneOpens, 1);
    EXPECT_EQ(m_backend.openedDevice, std::nullopt);
    EXPECT_TRUE(m_backend.capturingMicrophone);
    // The same single raw file, so no second recording began.
    EXPECT_EQ(rawFiles(), raw);

    // The result describes what was recorded, not the switches of the refused start.
    const auto result = stop();
    ASSERT_TRUE(result.has_value());
    // The result still reports both sources, as recorded under the first start's switches.
    EXPECT_TRUE(result->capturedSystemAudio);
    EXPECT_TRUE(result->capturedMicrophone);
}

struct PermissionCase {
    const char* label;
    MicrophoneAuthorization authorization;
    bool answer; // to a request, when one is made
    bool expectRequest;
    bool expectStarted;
};

void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.label; }

class MicrophonePermission : public CaptureEngineTest, public ::testing::WithParamInterface<PermissionCase> {};

// Every recording needs microphone access, also one with the microphone off.
TEST_P(MicrophonePermission, DecidesTheStartEvenWithTheMicrophoneOff)
{
    const PermissionCase& c = GetParam();
    // authorization decides whether a request is made; answer only matters when the state is
    // notDetermined.
    m_backend.authorization = c.authorization;
    m_backend.accessAnswer = c.answer;

    // System audio on, microphone off: the permission still decides the start.
    const auto started = start(true, false);

    EXPECT_EQ(m_backend.accessRequests, c.expectRequest ? 1 : 0);
    EXPECT_EQ(m_engine.isRecording(), c.expectStarted);
    if (c.expectStarted) {
        EXPECT_TRUE(started.hasValue());
        // Allowed but with the microphone off, the microphone is not captured.
        EXPECT_FALSE(m_backend.capturingMicrophone);
        return;
    }
    ASSERT_FALSE(started.hasValue());
    // The start's error is a variant; a refused permission must be the CaptureError alternative.
    ASSERT_TRUE(std::holds_alternative<CaptureError>(started.error()));
    EXPECT_EQ(std::get<CaptureError>(started.error()), CaptureError::microphonePermissionDenied);
    EXPECT_EQ(MacAudioCaptureEngine::errorDescription(started.error()),
              QStringLiteral("Microphone access is required to record your voice. Check that the sound server is "
                             "running and a microphone is on in your desktop's sound settings."));
    // Refused before any work: no microphone open, no tap, not even the capture folder.
    EXPECT_EQ(m_backend.microphoneOpens, 0);
    EXPECT_EQ(m_backend.systemAudioTapStarts, 0);
    EXPECT_FALSE(fs::exists(folders().capture));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MicrophonePermission,
    ::testing::Values(PermissionCase{"Authorized", MicrophoneAuthorization::authorized, false, false, true},
                      PermissionCase{"AskedAndGranted", MicrophoneAuthorization::notDetermined, true, true, true},
                      PermissionCase{"AskedAndRefused", MicrophoneAuthorization::notDetermined, false, true, false},
                      PermissionCase{"Denied", MicrophoneAuthorization::denied, true, false, false},
                      PermissionCase{"Restricted", MicrophoneAuthorization::restricted, true, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CaptureEngineTest, SecondStartWhileTheUserIsAskedIsIgnored)
{
    m_backend.authorization = MicrophoneAuthorization::notDetermined;
    // With no answer set, the access request stays open until answerAccessRequest is called.
    m_backend.accessAnswer.reset();

    // Not awaited: the first start stays suspended on the user's answer.
    auto first = m_engine.startCapture(true, true, std::nullopt);
    // The second start returns success at once without asking again or opening the microphone.
    EXPECT_TRUE(start(false, true).hasValue());
    EXPECT_EQ(m_backend.accessRequests, 1);
    EXPECT_EQ(m_backend.microphoneOpens, 0);

    // The answer resumes the first start, which then opens the microphone exactly once.
    m_backend.answerAccessRequest(true);
    EXPECT_TRUE(test::awaitTask(std::move(first)).hasValue());
    EXPECT_TRUE(m_engine.isRecording());
    EXPECT_EQ(m_backend.microphoneOpens, 1);
    // The switches of the start that asked, changed by the ignored one.
    EXPECT_FALSE(m_engine.captureSystemAudio());
    EXPECT_TRUE(m_backend.systemAudioTapRunning);
}

TEST_F(CaptureEngineTest, TapFailureRecordsTheMicrophoneAloneWithAWarning)
{
    // The backend refuses the tap, so the start must go on with the microphone alone.
    m_backend.systemAudioTapAvailable = false;

    ASSERT_TRUE(start(true, true).hasValue());

    EXPECT_TRUE(m_engine.isRecording());
    EXPECT_FALSE(m_engine.systemAudioTapActive());
    EXPECT_EQ(m_engine.lastWarningText(),
              QStringLiteral("System audio tap unavailable — recording microphone only. Check the sound output in "
                             "your desktop's sound settings."));

    const auto result = stop();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->capturedSystemAudio);
    EXPECT_TRUE(result->capturedMicrophone);
    // The warning stays until the next start.
    expectIdle();
    // kSystemAudioWarning is the same text checked just above, and an idle engine still shows it.
    EXPECT_EQ(m_engine.lastWarningText(), MacAudioCaptureEngine::kSystemAudioWarning);

    // A later start with the tap available clears it and makes the tap active.
    m_backend.systemAudioTapAvailable = true;
    ASSERT_TRUE(start(true, true).hasValue());
    EXPECT_FALSE(m_engine.lastWarning().has_value());
    EXPECT_TRUE(m_engine.systemAudioTapActive());
}

TEST_F(CaptureEngineTest, SystemAudioOffTriesNoTap)
{
    ASSERT_TRUE(start(false, true).hasValue());

    // With system audio off no tap is even attempted, so no warning follows.
    EXPECT_EQ(m_backend.systemAudioTapStarts, 0);
    EXPECT_FALSE(m_engine.systemAudioTapActive());
    EXPECT_FALSE(m_engine.lastWarning().has_value());
    const auto result = stop();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->capturedSystemAudio);
}

struct FormatCase {
    const char* label;
    MicrophoneFormat format;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.label; }

class UnusableMicrophoneFormat : public CaptureEngineTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(UnusableMicrophoneFormat, FailsTheStartAndReleasesTheMicrophone)
{
    // A microphone format with a sample rate or channel count the engine cannot use.
    m_backend.format = GetParam().format;

    const auto started = start();

    ASSERT_FALSE(started.hasValue());
    EXPECT_EQ(MacAudioCaptureEngine::errorDescription(started.error()),
              QStringLiteral("Unable to initialize the audio capture format."));
    EXPECT_FALSE(m_engine.isRecording());
    // The microphone opened for the format check is closed again, no tap is started and no raw
    // file is made.
    EXPECT_FALSE(m_backend.microphoneOpen);
    EXPECT_EQ(m_backend.systemAudioTapStarts, 0);
    EXPECT_TRUE(rawFiles().empty());
}

// Each format is {rate, channels}: a zero rate, a negative rate, and no channels.
INSTANTIATE_TEST_SUITE_P(Formats, UnusableMicrophoneFormat,
                         ::testing::Values(FormatCase{"NoRate", {0.0, 2}}, FormatCase{"NegativeRate", {-44100.0, 1}},
                                           FormatCase{"NoChannels", {48000.0, 0}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CaptureEngineTest, MicrophoneThatWillNotStartLeavesNothingRunningOrOpen)
{
    // The backend's platform message is handed through errorDescription unchanged.
    m_backend.microphoneStartError = PlatformError{QStringLiteral("Connection refused")};
    int tapChanges = 0;
    QObject::connect(&m_engine, &MacAudioCaptureEngine::systemAudioTapActiveChanged, [&] { ++tapChanges; });

    const auto started = start(true, true);

    ASSERT_FALSE(started.hasValue());
    ASSERT_TRUE(std::holds_alternative<PlatformError>(started.error()));
    EXPECT_EQ(MacAudioCaptureEngine::errorDescription(started.error()), QStringLiteral("Connection refused"));
    EXPECT_FALSE(m_engine.isRecording());
    EXPECT_FALSE(m_engine.systemAudioTapActive());
    EXPECT_EQ(tapChanges, 2); // published true by the tap, then false again
    EXPECT_FALSE(m_backend.systemAudioTapRunning);
    EXPECT_FALSE(m_backend.microphoneOpen);
    // The header-only raw file is left for the recovery, closed and unlocked;
    // the M4A begun for it is gone.
    const auto raw = rawFiles();
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_FALSE(isLocked(raw[0]));
    EXPECT_TRUE(filesIn(folders().exports).empty());
    // A failed start leaves nothing for a stop to hand on.
    EXPECT_FALSE(stop().has_value());
}

TEST_F(CaptureEngineTest, CaptureFolderThatCannotBeMadeFailsWithTheSystemsError)
{
    // A plain file at the capture folder's path makes creating the folder fail.
    ASSERT_TRUE(test::writeGarbageFile(root() / "ActiveCapture", 10)); // a file where the folder belongs

    const auto started = start();

    ASSERT_FALSE(started.hasValue());
    ASSERT_TRUE(std::holds_alternative<PlatformError>(started.error()));
    EXPECT_FALSE(std::get<PlatformError>(started.error()).message.isEmpty());
    // The folder is needed before the microphone is opened, so the failure comes first.
    EXPECT_EQ(m_backend.microphoneOpens, 0);
    EXPECT_FALSE(m_engine.isRecording());
}

TEST_F(CaptureEngineTest, ClockStandsStillWhilePaused)
{
    ASSERT_TRUE(start().hasValue());
    m_clock.advance(2.0);
    m_engine.levelTimerFired();
    // Elapsed time is read after a manual tick, so it reflects the clock at that tick.
    EXPECT_DOUBLE_EQ(m_engine.elapsedSeconds(), 2.0);

    m_engine.togglePause();
    EXPECT_TRUE(m_engine.isPaused());
    m_clock.advance(10.0);
    m_engine.levelTimerFired();
    // Ten paused seconds add nothing: still 2.0.
    EXPECT_DOUBLE_EQ(m_engine.elapsedSeconds(), 2.0);

    m_engine.togglePause();
    EXPECT_FALSE(m_engine.isPaused());
    m_clock.advance(3.0);
    m_engine.levelTimerFired();
    // 2 s before the pause plus 3 s after gives 5.0.
    EXPECT_DOUBLE_EQ(m_engine.elapsedSeconds(), 5.0);
}

struct DurationCase {
    const char* label;
    // Seconds spent running and paused in turn, from the start to the stop.
    std::vector<double> runningThenPaused;
    double expectedDuration;
};

void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.label; }

class StopDuration : public CaptureEngineTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(StopDuration, CountsOnlyTheRunningTimeAndAtLeastOneSecond)
{
    ASSERT_TRUE(start().hasValue());
    const auto& segments = GetParam().runningThenPaused;
    // Pause toggles before every segment after the first, so even indexes run and odd ones are
    // paused.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            m_engine.togglePause();
        m_clock.advance(segments[i]);
    }

    const auto result = stop();

    ASSERT_TRUE(result.has_value());
    EXPECT_DOUBLE_EQ(result->duration, GetParam().expectedDuration);
    expectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Segments, StopDuration,
    ::testing::Values(DurationCase{"PausesLeftOut", {2.0, 10.0, 3.0, 4.0, 1.0}, 6.0},
                      DurationCase{"StopWhilePaused", {3.0, 100.0}, 3.0},
                      DurationCase{"UnderASecondGivesOne", {0.2}, 1.0},
                      DurationCase{"UnderASecondOfRunningAroundAPause", {0.3, 50.0, 0.3}, 1.0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CaptureEngineTest, LevelsFollowTheMixerAndReadZeroWhilePaused)
{
    ASSERT_TRUE(start().hasValue());
    // Constant signals of 0.1 from both sources; the engine's meters read them as 0.5.
    m_backend.deliverSystemAudio(std::vector<float>(512, 0.1f), 0.1f);
    m_backend.deliverMicrophone(std::vector<float>(2048, 0.1f));

    m_engine.levelTimerFired();
    EXPECT_NEAR(m_engine.micLevel(), 0.5f, 1e-4);
    EXPECT_NEAR(m_engine.systemAudioLevel(), 0.5f, 1e-4);

    // Pausing zeroes both meters at once, and audio delivered while paused does not raise them at
    // the next tick.
    m_engine.togglePause();
    EXPECT_EQ(m_engine.micLevel(), 0.0f);
    EXPECT_EQ(m_engine.systemAudioLevel(), 0.0f);
    m_backend.deliverMicrophone(std::vector<float>(2048, 0.1f));
    m_engine.levelTimerFired();
    EXPECT_EQ(m_engine.micLevel(), 0.0f);
    EXPECT_EQ(m_engine.systemAudioLevel(), 0.0f);

    m_engine.togglePause();
    // After resuming, the next tick shows 0.5 again although no new audio was delivered.
    m_engine.levelTimerFired();
    EXPECT_NEAR(m_engine.micLevel(), 0.5f, 1e-4);
}

TEST_F(CaptureEngineTest, TheTimerRefreshesTheClockWhileRecording)
{
    ASSERT_TRUE(start().hasValue());
    m_clock.advance(4.0);

    // No manual tick: the engine's own timer must update the elapsed time while the wait runs.
    EXPECT_TRUE(test::waitUntil([&] { return m_engine.elapsedSeconds() == 4.0; }));
    EXPECT_DOUBLE_EQ(m_engine.elapsedSeconds(), 4.0);
}

TEST_F(CaptureEngineTest, PauseAndStopWhileIdleChangeNothing)
{
    int changes = 0;
    QObject::connect(&m_engine, &MacAudioCaptureEngine::isPausedChanged, [&] { ++changes; });
    QObject::connect(&m_engine, &MacAudioCaptureEngine::isRecordingChanged, [&] { ++changes; });

    // Pause and stop on an idle engine publish nothing and never touch the microphone.
    m_engine.togglePause();
    EXPECT_FALSE(stop().has_value());

    EXPECT_FALSE(m_engine.isPaused());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(m_backend.microphoneOpens, 0);
}

TEST_F(CaptureEngineTest, StopWhoseRawFileWentMissingGivesNothingButResets)
{
    ASSERT_TRUE(start().hasValue());
    const auto raw = rawFiles();
    ASSERT_EQ(raw.size(), 1u);
    // The raw file vanishes under the running recording; the stop must still return to idle with
    // no result.
    fs::remove(raw[0]);

    EXPECT_FALSE(stop().has_value());
    expectIdle();
}

TEST_F(CaptureEngineTest, StartDuringAStopsExportKeepsTheTwoRecordingsApart)
{
    ASSERT_TRUE(start().hasValue());
    m_backend.deliverMicrophone(test::sineWave(880.0, 48000.0, 2.0));
    m_clock.advance(2.0);
    const fs::path firstRaw = rawFiles().at(0);

    // The stop's work waits for a worker however fast it would run. The
    // second start's own sound-server calls queue behind it, so the start is
    // made now and completes after the release: what it claims before its
    // first call (the new raw file and M4A names) it claims while the first
    // recording's files are still being finished.
    test::BusyThreadPool workers;
    // Confirms the pool's workers are all taken before the stop queues its work.
    ASSERT_TRUE(workers.held());
    auto firstStop = m_engine.stopCapture();
    ASSERT_FALSE(firstStop.isReady()) << "the stop is still awaiting its export";
    // The engine already reads as not recording while the stop's export is still pending.
    ASSERT_FALSE(m_engine.isRecording());
    auto secondStart = m_engine.startCapture(true, true, std::nullopt);
    ASSERT_FALSE(firstStop.isReady());
    workers.release();
    // Released workers let the second start finish before the first stop is awaited.
    ASSERT_TRUE(test::awaitTask(std::move(secondStart)).hasValue());
    m_clock.advance(3.0);

    const auto first = test::awaitTask(std::move(firstStop));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(fs::path(first->fileURL.toStdString()).extension(), ".m4a");
    // The first result keeps its own 2.0 s although the second recording is running.
    EXPECT_DOUBLE_EQ(first->duration, 2.0);
    EXPECT_TRUE(m_engine.isRecording());
    EXPECT_EQ(fs::path(first->rawCaptureFile.toStdString()), firstRaw);
    const auto raws = rawFiles();
    ASSERT_EQ(raws.size(), 2u);
    // Directory order is unspecified, so the new raw file is whichever is not the first.
    const fs::path secondRaw = raws[0] == firstRaw ? raws[1] : raws[0];
    // The finished recording's raw file is unlocked while the running one's stays locked.
    EXPECT_FALSE(isLocked(firstRaw));
    EXPECT_TRUE(isLocked(secondRaw));

    const auto second = stop();
    ASSERT_TRUE(second.has_value());
    // The second recording covers only the 3 s advanced after its start.
    EXPECT_DOUBLE_EQ(second->duration, 3.0);
    EXPECT_NE(second->fileURL, first->fileURL);
    EXPECT_EQ(fs::path(second->rawCaptureFile.toStdString()), secondRaw);
    EXPECT_NE(second->captureID, first->captureID);
}

// Another local user could pre-create a fixed name in the shared /tmp.
TEST(CaptureFolders, StopExportsGoToTheUsersOwnCacheFolder)
{
    const auto standard = MacAudioCaptureEngine::Folders::standard();
    const fs::path cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();

    // Exports sit under the user's generic cache location in a fixed two-level path, and the
    // capture folder is named ActiveCapture.
    EXPECT_EQ(standard.exports, cache / "CorvandleMac" / "CorvandleMacCapture");
    EXPECT_EQ(standard.capture.filename(), "ActiveCapture");
}

TEST(CaptureErrorTexts, AreTheUserFacingMessages)
{
    const struct {
        CaptureError error;
        const char* text;
    } cases[] = {
        {CaptureError::microphonePermissionDenied, "Microphone access is required to record your voice. Check that "
                                                   "the sound server is running and a microphone is on in your "
                                                   "desktop's sound settings."},
        {CaptureError::audioFormatUnavailable, "Unable to initialize the audio capture format."},
        {CaptureError::writerCreationFailed, "Unable to create local recording file."},
        {CaptureError::exportFailed, "Failed to finalize audio recording."},
    };
    // Each CaptureError maps to exactly the English text listed.
    for (const auto& c : cases)
        EXPECT_EQ(MacAudioCaptureEngine::errorDescription(c.error), QString::fromUtf8(c.text));
}

} // namespace
} // namespace corvandle::audio
