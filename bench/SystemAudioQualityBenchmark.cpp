// How clean the system track is and how closely it keeps to the microphone,
// through the real engine on the sound server of the private test
// environment, on a light machine and with three busy threads on the
// recorder's core (as the system-audio tests load it).
//
//   CORVANDLE_TEST_SOUND_SERVER=pulseaudio|pipewire scripts/with-test-env.sh
//       build/bench/corvandle_system_audio_bench [seconds] [runs] [light|busy|both] [pause]
//
// Each run records in rooms of its own (tests/support/SoundRooms.h) and
// measures the raw file (tests/support/SignalChecks.h):
// - a steady 440 Hz tone on the speakers, the microphone switched off, and
//   again with the microphone's own 880 Hz tone: jumps per second, median and
//   worst 20 ms-window SINAD, windows without the tone, exact-zero runs of
//   1 ms or more, and the file's length against the recording clock;
// - clicks heard by both tracks: the system track's lag behind the
//   microphone, median and largest.
// With "pause" every tone recording pauses for 2 s halfway.
// Prints one line per recording, then the load of the machine.

#include "support/OneBusyCore.h"
#include "support/PrivatePulseDaemon.h"
#include "support/SignalChecks.h"
#include "support/SoundRooms.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace {

using namespace corvandle;
using test::kRoomRate;

constexpr float kSpeakerToneLevel = 0.25f; // the room's speaker tone has a peak of 0.5
constexpr double kSettleSeconds = 0.1;     // after the tone's first sample
constexpr double kTailSeconds = 0.05;      // the stop's last buffer

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::unique_ptr<test::OneBusyCore> loadFor(bool busy, double seconds)
{
    if (!busy)
        return nullptr;
    return std::make_unique<test::OneBusyCore>(
        3, std::chrono::milliseconds(static_cast<int>((seconds + 30.0) * 1000)));
}

void setMicrophoneVolume(const test::PrivatePulseDaemon& daemon)
{
    daemon.pactl({QStringLiteral("set-source-volume"), QString::fromLatin1(test::kRoomMicrophone),
                  QStringLiteral("%1%").arg(test::kRoomMicrophoneVolumePercent)});
}

void toneRun(bool microphone, bool busy, double seconds, bool pause)
{
    test::PrivatePulseDaemon daemon(test::toneRoomServer());
    if (!daemon.isRunning()) {
        std::printf("tone: no sound server\n");
        return;
    }
    setMicrophoneVolume(daemon);
    audio::PulseCapture backend(daemon.server());
    const auto load = loadFor(busy, seconds);
    std::string error;
    test::RecordingPlan plan{.microphone = microphone, .seconds = seconds};
    if (pause) {
        plan.pauseAfter = seconds / 2;
        plan.pauseFor = 2.0;
    }
    const auto recording = test::recordThroughEngine(
        backend, plan,
        [](std::span<const float> written) {
            return test::soundStart(written, kSpeakerToneLevel) < written.size();
        },
        error);
    if (!recording) {
        std::printf("tone: %s\n", error.c_str());
        return;
    }
    const std::span<const float> all(recording->samples);
    const std::size_t from =
        test::soundStart(all, kSpeakerToneLevel) + static_cast<std::size_t>(kSettleSeconds * kRoomRate);
    const std::size_t tail = static_cast<std::size_t>(kTailSeconds * kRoomRate);
    if (from + tail >= all.size()) {
        std::printf("tone: too short\n");
        return;
    }
    const std::span<const float> analysed = all.subspan(from, all.size() - from - tail);
    const std::array<double, 2> both{test::kRoomSpeakerToneHz, test::kRoomMicrophoneToneHz};
    const test::ToneQuality quality =
        test::toneQuality(analysed, kRoomRate, std::span<const double>(both.data(), microphone ? 2 : 1));
    std::printf("%-10s %-8s %-5s %-13s jumps/s %6.2f  SINAD median %6.1f dB worst %6.1f dB  holes %3zu  "
                "zero runs %6.1f ms  file-clock %+7.3f s\n",
                test::soundServerName(), busy ? "busy" : "light", pause ? "pause" : "",
                microphone ? "mic+system" : "system", quality.jumpsPerSecond(), quality.medianSinadDb,
                quality.worstSinadDb, quality.holes,
                static_cast<double>(test::zeroRunSamples(all.subspan(recording->readyAt))) / kRoomRate * 1000,
                static_cast<double>(all.size()) / kRoomRate - recording->clockSeconds);
    if (const char* keep = std::getenv("CORVANDLE_BENCH_KEEP")) {
        // The raw samples, for a closer look.
        static int kept = 0;
        const std::string name = std::string(keep) + "/" + test::soundServerName() +
                                 (busy ? "-busy" : "-light") + (microphone ? "-both-" : "-system-") +
                                 std::to_string(++kept) + ".f32";
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(all.data()),
                  static_cast<std::streamsize>(all.size() * sizeof(float)));
    }
    if (std::getenv("CORVANDLE_BENCH_JUMPS")) {
        for (std::size_t at : quality.jumpsAt)
            std::printf("    jump at %.4f s\n", static_cast<double>(from + at) / kRoomRate);
    }
}

void clickRun(bool busy, double seconds)
{
    test::PrivatePulseDaemon daemon(test::clickRoomServer());
    if (!daemon.isRunning()) {
        std::printf("clicks: no sound server\n");
        return;
    }
    const test::ClickPlayer player(daemon.server(), 2 * seconds + 60.0);
    audio::PulseCapture backend(daemon.server());
    const auto load = loadFor(busy, seconds);
    std::string error;
    const auto recording = test::recordThroughEngine(
        backend, {.microphone = true, .seconds = seconds},
        [](std::span<const float> written) {
            return std::any_of(written.begin(), written.end(), [](float x) { return x > 0.15f; });
        },
        error);
    if (!recording) {
        std::printf("clicks: %s\n", error.c_str());
        return;
    }
    if (const char* keep = std::getenv("CORVANDLE_BENCH_KEEP")) {
        static int kept = 0;
        const std::string name = std::string(keep) + "/" + test::soundServerName() +
                                 (busy ? "-busy" : "-light") + "-clicks-" + std::to_string(++kept) + ".f32";
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(recording->samples.data()),
                  static_cast<std::streamsize>(recording->samples.size() * sizeof(float)));
    }
    const test::ClickLags lags = test::clickLags(recording->samples, test::ClickPlayer::kClickEvery,
                                                 test::ClickPlayer::kMicrophoneClickAfter);
    std::printf("%-10s %-8s       %-13s lag median %+7.2f ms largest %6.2f ms  (%zu of %zu clicks)\n",
                test::soundServerName(), busy ? "busy" : "light", "clicks", lags.median() / kRoomRate * 1000,
                lags.largest() / kRoomRate * 1000, lags.samples.size(), lags.microphoneClicks);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (!test::inTestEnvironment()) {
        std::fprintf(stderr, "run through scripts/with-test-env.sh\n");
        return 2;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
    const std::string loads = argc > 3 ? argv[3] : "both";
    const bool pause = argc > 4 && std::string(argv[4]) == "pause";
    std::printf("load before: %s\n", loadAverage().c_str());
    for (bool busy : {false, true}) {
        if ((busy && loads == "light") || (!busy && loads == "busy"))
            continue;
        for (int run = 0; run < runs; ++run) {
            toneRun(false, busy, seconds, pause);
            toneRun(true, busy, seconds, pause);
            clickRun(busy, seconds);
        }
    }
    std::printf("load after: %s\n", loadAverage().c_str());
    return 0;
}
