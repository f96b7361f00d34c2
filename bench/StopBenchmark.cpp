// What a stop costs now that the M4A is written as the recording runs, against
// the export from the raw file that a stop ran before (and still runs when the
// live M4A fails). Audio is pushed through the real engine path (mixer, ring,
// writer thread, raw file, live encoder) faster than real time by a backend
// that plays the microphone and the system-audio tap from a thread of its own.
//
// For each length (10 s, 10 min, 60 min): the stop-to-result time; the export
// of a raw file of the same length (today's stop); the resident memory while
// the audio is pushed. Then the live encoder's CPU time per recorded second.
//
//   corvandle_stop_bench [speed (times real time, default 40)] [work folder]

#include "audio/CafFileWriter.h"
#include "audio/CaptureBackend.h"
#include "audio/M4aExporter.h"
#include "audio/MacAudioCaptureEngine.h"
#include "audio/RealtimeMixerState.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <random>
#include <thread>
#include <time.h>
#include <vector>

namespace fs = std::filesystem;
using namespace corvandle;
using namespace corvandle::audio;
using Steady = std::chrono::steady_clock;

namespace {

// Every length, offset and timestamp in this file counts frames at this rate, so one recorded
// second is 48000 frames.
constexpr double kRate = 48000.0;
// The microphone is pushed in blocks of 2048 frames, about 42.7 ms each at 48 kHz.
constexpr std::size_t kMicrophoneFrames = 2048;
constexpr std::size_t kSystemFrames = 480; // 10 ms pieces, stereo

// Ten seconds of speech-band sound for each source, looped.
struct Signal {
    std::vector<float> microphone;
    std::vector<float> system; // interleaved stereo

    // The microphone loop holds 480000 samples (10 s mono) and the system loop 960000 floats
    // (480000 stereo frames, left and right interleaved).
    Signal() : microphone(static_cast<std::size_t>(10 * kRate)), system(2 * static_cast<std::size_t>(10 * kRate))
    {
        // A fixed seed makes every run push the same noise, so figures from different runs see the
        // same input.
        std::mt19937 random(42);
        std::normal_distribution<float> noise(0.0f, 0.02f);
        for (std::size_t i = 0; i < microphone.size(); ++i) {
            const double t = double(i) / kRate;
            // The pitch glides between 140 and 300 Hz (220 ± 80) and completes one sweep every
            // 1/0.3 ≈ 3.3 s.
            const double f = 220.0 + 80.0 * std::sin(2.0 * std::numbers::pi * 0.3 * t);
            microphone[i] = 0.3f * float(std::sin(2.0 * std::numbers::pi * f * t)) + noise(random);
            // The system source sits at 1.7 times the microphone's pitch and a lower level, with
            // the same sample in both channels.
            const float other = 0.2f * float(std::sin(2.0 * std::numbers::pi * 1.7 * f * t)) + noise(random);
            system[2 * i] = other;
            system[2 * i + 1] = other;
        }
    }
};

// Repeats the 10 s microphone loop to the requested length; for 25 s it returns 1200000 samples,
// and sample 480000 is the loop's sample 0 again.
std::vector<float> speech(double seconds, const Signal& signal)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = signal.microphone[i % signal.microphone.size()];
    return out;
}

// Plays both streams from one thread, in the order a recording delivers them,
// never faster than `speed` times real time.
class PushingBackend final : public CaptureBackend {
public:
    // Only a reference to the signal is kept, so the Signal must outlive the backend and its
    // pushing thread.
    PushingBackend(const Signal& signal, double seconds, double speed)
        : m_signal(signal), m_seconds(seconds), m_speed(speed)
    {
    }
    // Joining here ensures the pushing thread never runs after the backend and the signal it reads
    // are gone.
    ~PushingBackend() override { stopMicrophone(); }

    MicrophoneAuthorization microphoneAuthorization() override { return MicrophoneAuthorization::authorized; }
    QCoro::Task<bool> requestMicrophoneAccess() override { co_return true; }
    MicrophoneFormat openMicrophone(std::optional<AudioDeviceID>) override { return {kRate, 1}; }
    // The tap's mixer is only held here; all system audio is pushed from the thread that
    // startMicrophone starts.
    bool startSystemAudioTap(std::shared_ptr<RealtimeMixerState> mixer, double) override
    {
        m_tapMixer = std::move(mixer);
        return true;
    }
    void stopSystemAudioTap() override { m_tapMixer.reset(); }
    Expected<void, PlatformError> startMicrophone(std::shared_ptr<RealtimeMixerState> mixer, bool) override
    {
        // The lambda copies the shared_ptr, so the mixer stays alive for as long as the thread
        // pushes into it.
        m_thread = std::thread([this, mixer] { push(*mixer); });
        return {};
    }
    void stopMicrophone() override
    {
        // The loop checks the flag once per block, so the join waits at most for the block in
        // progress.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    bool pushedAll() const { return m_pushedAll; }
    double pushedSeconds() const { return m_pushedSeconds.load(); }

private:
    // Each turn first paces itself against the wall clock, then pushes system audio up to the end
    // of the next microphone block, then that microphone block. The mixer therefore already holds
    // a span's system samples when the span's microphone block arrives.
    void push(RealtimeMixerState& mixer)
    {
        SystemAudioContext context{.format = {false, 2, 1.0}};
        std::vector<float> buffer(kMicrophoneFrames);
        const auto total = static_cast<std::size_t>(m_seconds * kRate);
        const auto began = Steady::now();
        std::size_t microphoneDone = 0;
        std::size_t systemDone = 0;
        // Only whole blocks are pushed: for 10 s, 480000 / 2048 = 234.375, so 234 blocks (479232
        // frames, 9.984 s) go in and the rest is dropped.
        while (microphoneDone + kMicrophoneFrames <= total && !m_stop) {
            // The audio allowed so far is the elapsed wall time times the speed: at 40x, 0.5 s
            // after the start allows 20 s.
            const double allowed = std::chrono::duration<double>(Steady::now() - began).count() * m_speed;
            // When ahead of the allowance the thread sleeps 1 ms and checks again, so the speed is
            // a ceiling, never a target that it catches up to.
            if (double(microphoneDone) / kRate > allowed) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // System audio goes in 480-frame pieces and may overshoot the target: for the first
            // block (target 2048) five pieces push 2400 frames.
            while (systemDone < microphoneDone + kMicrophoneFrames) {
                // The offset into the interleaved loop is the frame position modulo 480000, times
                // two floats per frame.
                const std::size_t at = (systemDone % (m_signal.system.size() / 2)) * 2;
                // The cap keeps a piece inside the loop. Because 480000 is a multiple of 480,
                // every piece here is a full 480 frames.
                const std::size_t frames = std::min(kSystemFrames, m_signal.system.size() / 2 - at / 2);
                // The byte size is frames × 2 channels × 4-byte floats, so 480 frames gives 3840.
                const SystemAudioBuffer piece{m_signal.system.data() + at, static_cast<std::uint32_t>(frames * 8), 2};
                // Both streams are stamped with frame counts that start at 0 on the same clock, so
                // frame N of each stream refers to the same moment.
                mixer.processSystemAudioBuffer({&piece, 1}, context, static_cast<std::int64_t>(systemDone));
                systemDone += frames;
            }
            for (std::size_t i = 0; i < kMicrophoneFrames; ++i)
                buffer[i] = m_signal.microphone[(microphoneDone + i) % m_signal.microphone.size()];
            mixer.processMicrophoneBuffer(buffer, true, static_cast<std::int64_t>(microphoneDone));
            microphoneDone += kMicrophoneFrames;
            // Read by the main thread to decide when to sample memory.
            m_pushedSeconds = double(microphoneDone) / kRate;
        }
        // Also set when a stop ended the loop early, so the main thread's wait ends either way.
        m_pushedAll = true;
    }

    const Signal& m_signal;
    double m_seconds;
    double m_speed;
    std::shared_ptr<RealtimeMixerState> m_tapMixer;
    std::thread m_thread;
    // These three are written by the pushing thread and read by the main thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pushedAll{false};
    std::atomic<double> m_pushedSeconds{0.0};
};

// Returns the process's resident size in MB from the Linux status file. It returns 0 where that
// file cannot be opened or has no VmRSS line.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The VmRSS value is in kB; after the six-character label, the first field of "VmRSS:
        // 123456 kB" gives 123456 / 1024 ≈ 120.6 MB.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

// Counts only the CPU time of the calling thread; work done on any other thread is not included.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs a coroutine to completion by pumping the Qt event loop in 5 ms slices, blocking the caller
// meanwhile. If the task never finishes, this never returns.
template <class T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto runner = [](QCoro::Task<T> t, std::optional<T>* out) -> QCoro::Task<> { out->emplace(co_await std::move(t)); };
    // The wrapper coroutine has to stay alive until it has written the result, which is why it is
    // kept in a local.
    auto running = runner(std::move(task), &result);
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::move(*result);
}

// Waits while keeping the event loop running, so engine work that runs on the main thread goes on,
// which a plain sleep would block.
void spin(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Figures {
    double stopSeconds = 0.0;
    double exportSeconds = 0.0;
    double residentAtStart = 0.0;
    std::vector<std::pair<double, double>> resident; // {recorded minutes, MB}
    double resultSeconds = 0.0;
    bool liveM4a = false;
    QString warning;
};

// Records one length through the engine and samples memory while the audio is pushed. It then lets
// the writer catch up for one second and times the stop. Finally it writes a raw file of the same
// length and times its export.
Figures measure(double seconds, double speed, const fs::path& work, const Signal& signal)
{
    Figures figures;
    const fs::path capture = work / "ActiveCapture";
    const fs::path exports = work / "Exports";
    PushingBackend backend(signal, seconds, speed);
    // The capture and export folders sit under the work folder and are reused by every length.
    MacAudioCaptureEngine engine(backend, Clock::steady(), {capture, exports});
    figures.residentAtStart = residentMegabytes();
    if (!await(engine.startCapture(true, true, std::nullopt)).hasValue()) {
        std::fprintf(stderr, "start failed\n");
        std::exit(1);
    }
    // Memory is sampled every max(seconds / 12, 1) recorded seconds: every 300 s for 60 min (about
    // 13 samples), every second for 10 s.
    double nextSample = 0.0;
    // The loop polls every 50 ms of wall time, so with fast pushing a sample may land somewhat
    // past its mark.
    while (!backend.pushedAll()) {
        spin(0.05);
        if (backend.pushedSeconds() >= nextSample) {
            figures.resident.emplace_back(backend.pushedSeconds() / 60.0, residentMegabytes());
            nextSample += std::max(seconds / 12.0, 1.0);
        }
    }
    // One last sample after the final block, whatever the sampling step.
    figures.resident.emplace_back(backend.pushedSeconds() / 60.0, residentMegabytes());
    spin(1.0); // what a real-time recording's writer has done by the time the user stops

    // The timing covers the whole awaited stop, including the event-loop work it needs.
    const auto stopping = Steady::now();
    const auto result = await(engine.stopCapture());
    figures.stopSeconds = std::chrono::duration<double>(Steady::now() - stopping).count();
    if (!result) {
        std::fprintf(stderr, "stop gave no result\n");
        std::exit(1);
    }
    const fs::path file = result->fileURL.toStdString();
    // A live M4A is assumed only when the result is an .m4a directly in the exports folder. Any
    // other place or extension prints as NO.
    figures.liveM4a = file.parent_path() == exports && file.extension() == ".m4a";
    figures.warning = engine.lastWarningText();
    // 0.0 when the result's duration cannot be read.
    figures.resultSeconds = M4aExporter::audioDurationSeconds(file).value_or(0.0);
    // Removed so the exports folder holds no result from this length when the next one reuses it.
    fs::remove(file);

    // Today's stop: the export of a raw file of the same length.
    const fs::path raw = work / "today.caf";
    {
        // The writer lives only in this block, so it is destroyed before the export reads the
        // file.
        auto writer = CafFileWriter::open(raw, kRate);
        const std::vector<float> block = speech(10.0, signal);
        // Writes the length in 10 s blocks, the last one cut short: 3600 s gives 360 full blocks,
        // and 10 s gives one.
        for (double done = 0.0; done < seconds; done += 10.0) {
            const auto count = static_cast<std::size_t>(std::min(10.0, seconds - done) * kRate);
            writer->write(block.data(), count);
        }
    }
    const fs::path exported = work / "today.m4a";
    const auto exporting = Steady::now();
    if (!M4aExporter::exportToM4a(raw, exported)) {
        std::fprintf(stderr, "export failed\n");
        std::exit(1);
    }
    figures.exportSeconds = std::chrono::duration<double>(Steady::now() - exporting).count();
    fs::remove(raw);
    fs::remove(exported);
    return figures;
}

// Encodes 600 s of speech on this thread and returns the thread's CPU seconds per recorded second.
double encoderCpuPerRecordedSecond(const fs::path& work, const Signal& signal)
{
    constexpr double kSeconds = 600.0;
    const std::vector<float> block = speech(10.0, signal);
    auto encoder = M4aStreamEncoder::create(work / "cpu.m4a", kRate);
    if (!encoder) {
        std::fprintf(stderr, "encoder failed\n");
        std::exit(1);
    }
    const double began = threadCpuSeconds();
    // Steps of 2048 / 48000 s, about 14063 writes for 600 s.
    for (double done = 0.0; done < kSeconds; done += double(kMicrophoneFrames) / kRate) {
        // The offset wraps at 480000 − 2048 = 477952, so a block never reads past the end of the
        // 10 s block.
        const auto at = static_cast<std::size_t>(done * kRate) % (block.size() - kMicrophoneFrames);
        (void)(*encoder)->write({block.data() + at, kMicrophoneFrames});
    }
    (void)(*encoder)->finish();
    // The measured time includes finish().
    const double cpu = threadCpuSeconds() - began;
    fs::remove(work / "cpu.m4a");
    return cpu / kSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The speed is a multiple of real time; 40 when no argument is given.
    const double speed = argc > 1 ? std::atof(argv[1]) : 40.0;
    QTemporaryDir scratch;
    // The temporary folder is created even when a work folder is given, and it is removed when
    // main returns.
    const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::path(scratch.path().toStdString());
    const Signal signal;

    std::printf("audio pushed through the engine at up to %.0fx real time; 48 kHz mono\n\n", speed);
    std::printf("%-8s %14s %16s %12s %10s\n", "length", "stop->result", "today's export", "result", "live M4A");
    // Each length gets a fresh engine and backend inside measure.
    for (const double seconds : {10.0, 600.0, 3600.0}) {
        const Figures f = measure(seconds, speed, work, signal);
        const QString length = seconds < 60 ? QStringLiteral("%1 s").arg(seconds) : QStringLiteral("%1 min").arg(seconds / 60);
        std::printf("%-8s %12.3f s %14.2f s %10.1f s %10s%s\n", qPrintable(length), f.stopSeconds, f.exportSeconds,
                    f.resultSeconds, f.liveM4a ? "yes" : "NO",
                    f.warning.isEmpty() ? "" : qPrintable(QStringLiteral("  warning: ") + f.warning));
        // The memory table is printed only for the 60-minute run.
        if (seconds >= 3600.0) {
            std::printf("\nresident memory while recording %s (before the start: %.1f MB):\n", qPrintable(length),
                        f.residentAtStart);
            for (const auto& [minutes, megabytes] : f.resident)
                std::printf("  at %5.1f min: %6.1f MB\n", minutes, megabytes);
        }
    }
    const double cpu = encoderCpuPerRecordedSecond(work, signal);
    // The CPU figure is seconds per second, so 0.002 prints as 2.00 ms and 0.20 %.
    std::printf("\nlive encoder: %.2f ms of CPU per recorded second (%.2f %% of one core)\n", cpu * 1000.0, cpu * 100.0);
    return 0;
}
