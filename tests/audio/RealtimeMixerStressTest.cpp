// Two audio threads, the writer thread and the main thread on one mixer, as
// in a recording: built into the mixer tests and, on its own, under
// ThreadSanitizer.
#include "audio/RealtimeMixerState.h"
#include "audio/RecordingWriter.h"
#include "support/MemoryAudioSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace corvandle::audio {
namespace {

TEST(MixerStress, TwoProducersAndTheWriterWhileTheMainThreadPausesReadsAndCloses)
{
    constexpr int kMicrophoneBuffers = 3000;
    constexpr int kSystemCycles = 12000;
    constexpr float kMicrophone = 0.1f;
    constexpr float kSystem = 0.2f;

    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    // A ring of a few buffers, so that it runs full now and then.
    auto writer = RecordingWriter::start(std::make_unique<test::MemoryAudioSink>(record), 8 * 2048);
    ASSERT_TRUE(writer);
    auto mixer = std::make_shared<RealtimeMixerState>(writer->takeInput(), 48000.0);
    std::atomic<int> microphoneDone{0};
    std::atomic<int> producersFinished{0};

    std::thread microphoneThread([&] {
        std::vector<float> buffer(2048);
        for (int i = 0; i < kMicrophoneBuffers; ++i) {
            std::fill(buffer.begin(), buffer.end(), kMicrophone);
            mixer->processMicrophoneBuffer(buffer, true, std::int64_t{2048} * i);
            microphoneDone.store(i + 1);
        }
        ++producersFinished;
    });
    std::thread systemThread([&] {
        const std::vector<float> interleaved(960, kSystem); // 10 ms of stereo at 48 kHz
        const SystemAudioBuffer buffer{interleaved.data(), static_cast<std::uint32_t>(interleaved.size() * 4), 2};
        SystemAudioContext context{.format = {false, 2, 1.0}};
        for (int i = 0; i < kSystemCycles; ++i)
            mixer->processSystemAudioBuffer({&buffer, 1}, context, std::int64_t{480} * i);
        ++producersFinished;
    });

    bool paused = false;
    bool closed = false;
    std::size_t writtenAtClose = 0;
    while (producersFinished.load() < 2) {
        paused = !paused;
        mixer->setPaused(paused);
        const MixerLevels levels = mixer->latestLevels();
        ASSERT_GE(levels.microphone, 0.0f);
        ASSERT_LE(levels.systemAudio, 1.0f);
        ASSERT_LE(mixer->queuedSystemSamples(), RealtimeMixerState::maxSystemBufferSamples);
        (void)writer->lostBlocks();
        if (!closed && microphoneDone.load() >= kMicrophoneBuffers / 2) {
            mixer->closeOutput();
            writer->finish();
            closed = true;
            writtenAtClose = record->sampleCount();
        }
    }
    microphoneThread.join();
    systemThread.join();
    if (!closed) {
        mixer->closeOutput();
        writer->finish();
        writtenAtClose = record->sampleCount();
    }

    EXPECT_TRUE(record->destroyed);
    const std::vector<float> written = record->snapshot();
    EXPECT_EQ(written.size(), writtenAtClose) << "nothing may be written after the output is closed";
    EXPECT_EQ(written.size() % 2048, 0u);
    // The microphone, with the system audio added or not (or fading, where
    // the system audio was late beyond the bound): nothing else.
    for (float x : written)
        ASSERT_TRUE(x >= kMicrophone && x <= kMicrophone + kSystem) << x;
}

} // namespace
} // namespace corvandle::audio
