// Record streams on the test sound server: a stream records the source it
// asked for or does not start, on PulseAudio and on PipeWire alike (PipeWire
// would otherwise record the default microphone for a name it cannot find).

#include "audio/PulseRecordStream.h"

#include "support/PactlTool.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

namespace corvandle::audio {
namespace {

using namespace std::chrono_literals;

// Each source case starts a PulseRecordStream whose data callback adds every delivered size to a
// shared atomic counter. A case that should record must start and deliver some audio within 60
// seconds. A case that should not must fail with a non-empty message, its stream must vanish from
// the server's source outputs, and the callback must be released.
constexpr const char* kStreamName = "Corvandle Record Stream Test";

struct SourceCase {
    const char* label;
    std::string source;
    bool records;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.label; }

class PulseRecordStreamSources : public ::testing::TestWithParam<SourceCase> {
protected:
    void SetUp() override { CORVANDLE_REQUIRE_TEST_ENV(); }
};

// A failed pactl call counts as no stream, as does a listing without kStreamName.
bool streamOnServer()
{
    const auto outputs = test::pactl({QStringLiteral("list"), QStringLiteral("source-outputs")});
    return outputs && outputs->contains(QLatin1String(kStreamName));
}

TEST_P(PulseRecordStreamSources, RecordsTheSourceItAskedForOrNothing)
{
    const SourceCase& c = GetParam();
    // 48 kHz mono float, so 960 floats per fragment make 20 ms.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 1};
    pa_channel_map map;
    pa_channel_map_init_mono(&map);
    // The counter is shared with the callback, so its use count shows whether anything of the
    // stream still holds that callback.
    auto bytes = std::make_shared<std::atomic<std::size_t>>(0);

    auto stream = PulseRecordStream::start(
        {}, "CorvandleTests", kStreamName, c.source, spec, map, 960 * sizeof(float),
        [bytes](const void*, std::size_t size) { *bytes += size; }, {}, [] {}, 10s);

    if (c.records) {
        ASSERT_TRUE(stream) << stream.error().message;
        EXPECT_TRUE(test::waitUntil([&] { return *bytes > 0; }, 60s)) << "no audio";
    } else {
        ASSERT_FALSE(stream);
        EXPECT_FALSE(stream.error().message.empty());
        EXPECT_TRUE(test::waitUntil([] { return !streamOnServer(); })) << "the refused stream is gone";
        // A count of 1 means only this test still owns the counter.
        EXPECT_EQ(bytes.use_count(), 1) << "nothing of the refused stream is left to call back";
    }
}

// A sink's bare name is expected to be refused, while its ".monitor" source records.
INSTANTIATE_TEST_SUITE_P(
    Sources, PulseRecordStreamSources,
    ::testing::Values(SourceCase{"Microphone", test::kMicrophoneSource, true},
                      SourceCase{"Monitor", std::string(test::kSpeakerSink) + ".monitor", true},
                      SourceCase{"UnknownName", "corvandle-no-such-source", false},
                      SourceCase{"NameOfASink", test::kSpeakerSink, false}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace corvandle::audio
