// How much of one core the real-time mixer needs: pushes an hour of 48 kHz
// audio through both mixer paths (2048-frame microphone buffers, 10 ms stereo
// system-audio cycles, interleaved as they arrive in a recording) into a sink
// that discards everything and into a real CAF file, and compares each with a
// plain memcpy of the same input samples.
//
//   corvandle_mixer_bench [minutes] [folder for the CAF file]

#include "audio/CafFileWriter.h"
#include "audio/RateCompensator.h"
#include "audio/RealtimeMixerState.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace corvandle::audio;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr std::size_t kMicrophoneFrames = 2048;
constexpr std::size_t kSystemFrames = 480;
constexpr std::size_t kSystemChannels = 2;

class NullSink final : public AudioSink {
public:
    bool write(const float*, std::size_t) override { return true; }
};

struct Input {
    std::vector<float> microphone;
    std::vector<float> system; // interleaved stereo
};

Input makeInput()
{
    Input input{std::vector<float>(kMicrophoneFrames), std::vector<float>(kSystemFrames * kSystemChannels)};
    for (std::size_t i = 0; i < input.microphone.size(); ++i)
        input.microphone[i] = 0.3f * static_cast<float>((i * 7919) % 2001) / 2000.0f - 0.15f;
    for (std::size_t i = 0; i < input.system.size(); ++i)
        input.system[i] = 0.4f * static_cast<float>((i * 104729) % 2001) / 2000.0f - 0.2f;
    return input;
}

// Feeds `frames` microphone frames and as many system frames, system cycles
// first whenever the system stream is behind, as a recording delivers them.
double runMixer(std::unique_ptr<AudioSink> sink, std::size_t frames, const Input& input)
{
    RealtimeMixerState mixer(std::move(sink), kRate);
    // As the product runs it: the tap kept in pace with the microphone.
    SystemAudioContext context{.format = {false, kSystemChannels, 1.0},
                               .compensator = std::make_unique<RateCompensator>(kRate)};
    const SystemAudioBuffer cycle{input.system.data(), static_cast<std::uint32_t>(input.system.size() * sizeof(float)),
                                  kSystemChannels};
    std::vector<float> buffer(kMicrophoneFrames);
    std::size_t microphoneDone = 0;
    std::size_t systemDone = 0;
    const auto start = Clock::now();
    while (microphoneDone < frames) {
        while (systemDone < microphoneDone + kMicrophoneFrames) {
            mixer.processSystemAudioBuffer({&cycle, 1}, context, static_cast<std::int64_t>(systemDone));
            systemDone += kSystemFrames;
        }
        std::memcpy(buffer.data(), input.microphone.data(), kMicrophoneFrames * sizeof(float));
        mixer.processMicrophoneBuffer(buffer, true, static_cast<std::int64_t>(microphoneDone));
        microphoneDone += kMicrophoneFrames;
    }
    mixer.closeOutput(); // the file's close is part of the cost
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same input samples copied once, in the same block sizes.
double runMemcpy(std::size_t frames, const Input& input)
{
    std::vector<float> microphoneOut(kMicrophoneFrames);
    std::vector<float> systemOut(input.system.size());
    volatile float checksum = 0.0f;
    std::size_t microphoneDone = 0;
    std::size_t systemDone = 0;
    const auto start = Clock::now();
    while (microphoneDone < frames) {
        while (systemDone < microphoneDone + kMicrophoneFrames) {
            std::memcpy(systemOut.data(), input.system.data(), input.system.size() * sizeof(float));
            checksum = checksum + systemOut[systemDone % systemOut.size()];
            systemDone += kSystemFrames;
        }
        std::memcpy(microphoneOut.data(), input.microphone.data(), kMicrophoneFrames * sizeof(float));
        checksum = checksum + microphoneOut[microphoneDone % kMicrophoneFrames];
        microphoneDone += kMicrophoneFrames;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* name, double seconds, double audioSeconds, double memcpySeconds)
{
    std::printf("%-22s %9.3f s  %10.0fx real time  %8.1fx memcpy\n", name, seconds, audioSeconds / seconds,
                seconds / memcpySeconds);
}

} // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60.0;
    const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const auto frames = static_cast<std::size_t>(minutes * 60.0 * kRate);
    const double audioSeconds = static_cast<double>(frames) / kRate;
    const Input input = makeInput();

    const std::filesystem::path file = folder / ("corvandle-bench-" + std::to_string(::getpid()) + ".caf");
    auto writer = CafFileWriter::open(file, kRate);
    if (!writer) {
        std::fprintf(stderr, "cannot create %s\n", file.c_str());
        return 1;
    }

    std::printf("%.0f minutes of 48 kHz audio: mono microphone in %zu-frame buffers, stereo system audio in "
                "%zu-frame cycles\n",
                minutes, kMicrophoneFrames, kSystemFrames);
    const double memcpySeconds = runMemcpy(frames, input);
    const double nullSeconds = runMixer(std::make_unique<NullSink>(), frames, input);
    const double fileSeconds = runMixer(std::move(writer), frames, input);
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(file, ignored);
    std::filesystem::remove(file, ignored);

    report("memcpy of the input", memcpySeconds, audioSeconds, memcpySeconds);
    report("mixer -> null sink", nullSeconds, audioSeconds, memcpySeconds);
    report("mixer -> CAF file", fileSeconds, audioSeconds, memcpySeconds);
    std::printf("CAF file: %.1f MB\n", static_cast<double>(bytes) / 1e6);
    return 0;
}
