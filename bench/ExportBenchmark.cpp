// Export speed: one hour of 48 kHz mono float, written by the recorder's own
// raw-file writer, exported to M4A by the library and, on the same file, by
// the ffmpeg command line with the same encoder settings. Prints both times
// and their ratio (library / command line; at or below 1.0 is the goal), as
// wall-clock time and as CPU time (the fairer figure on a busy machine). Each
// side runs kRounds times, alternating, and the best time counts: other work
// on the machine only ever makes a run slower.
//
//   corvandle_export_bench [minutes] [work folder]

#include "audio/CafFileWriter.h"
#include "audio/M4aExporter.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace fs = std::filesystem;
using corvandle::audio::CafFileWriter;
using corvandle::audio::M4aExporter;

namespace {

constexpr double kRate = 48000.0;
constexpr int kRounds = 3;

// Speech-band tones that drift plus a little noise, so the encoder has real work.
bool writeRawCapture(const fs::path& file, double minutes)
{
    auto writer = CafFileWriter::open(file, kRate);
    if (!writer)
        return false;
    std::mt19937 random(42);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> block(4096);
    const auto total = static_cast<long long>(minutes * 60.0 * kRate);
    for (long long at = 0; at < total; at += static_cast<long long>(block.size())) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            const double t = double(at + static_cast<long long>(i)) / kRate;
            const double f = 220.0 + 80.0 * std::sin(2.0 * std::numbers::pi * 0.3 * t);
            block[i] = 0.3f * float(std::sin(2.0 * std::numbers::pi * f * t))
                + 0.1f * float(std::sin(2.0 * std::numbers::pi * 3.1 * f * t)) + noise(random);
        }
        if (!writer->write(block.data(), block.size()))
            return false;
    }
    return true;
}

struct Timing {
    double wall = 0.0;
    double cpu = 0.0;
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <class F>
Timing timingOf(double (*cpuClock)(), F&& work)
{
    const auto wallBegin = std::chrono::steady_clock::now();
    const double cpuBegin = cpuClock();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBegin).count(),
            cpuClock() - cpuBegin};
}

} // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60.0;
    QTemporaryDir scratch;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::path(scratch.path().toStdString());
    const fs::path raw = folder / "bench.caf";
    const fs::path fromLibrary = folder / "library.m4a";
    const fs::path fromCli = folder / "cli.m4a";

    std::printf("writing %.0f min of 48 kHz mono float...\n", minutes);
    if (!writeRawCapture(raw, minutes)) {
        std::fprintf(stderr, "cannot write %s\n", raw.c_str());
        return 1;
    }

    bool libraryOk = true;
    int cliExit = 0;
    Timing library{1e300, 1e300};
    Timing cli{1e300, 1e300};
    auto keepBest = [](Timing& best, const Timing& run) {
        best.wall = std::min(best.wall, run.wall);
        best.cpu = std::min(best.cpu, run.cpu);
    };
    for (int round = 0; round < kRounds && libraryOk && cliExit == 0; ++round) {
        keepBest(library, timingOf(processCpuSeconds, [&] {
            libraryOk = M4aExporter::exportToM4a(raw, fromLibrary).hasValue();
        }));
        keepBest(cli, timingOf(childrenCpuSeconds, [&] {
            cliExit = QProcess::execute(QStringLiteral("ffmpeg"),
                                        {"-nostdin", "-v", "error", "-y", "-i", QString::fromStdString(raw.string()),
                                         "-c:a", "aac", "-b:a", "96k", "-ac", "1",
                                         QString::fromStdString(fromCli.string())});
        }));
    }

    if (!libraryOk || cliExit != 0) {
        std::fprintf(stderr, "export failed (library %s, ffmpeg exit %d)\n", libraryOk ? "ok" : "failed", cliExit);
        return 1;
    }
    std::printf("raw file:       %.1f MB\n", double(fs::file_size(raw)) / 1e6);
    std::printf("best of %d rounds each\n", kRounds);
    std::printf("library export: %.2f s wall, %.2f s CPU (%.1f MB)\n", library.wall, library.cpu,
                double(fs::file_size(fromLibrary)) / 1e6);
    std::printf("ffmpeg CLI:     %.2f s wall, %.2f s CPU (%.1f MB)\n", cli.wall, cli.cpu,
                double(fs::file_size(fromCli)) / 1e6);
    std::printf("ratio:          %.3f wall, %.3f CPU\n", library.wall / cli.wall, library.cpu / cli.cpu);
    return 0;
}
