// The system audio keeps its place beside the microphone on a busy machine.
//
// A sound server of its own plays a click every half second into the
// speakers, and its microphone hears the speakers (more quietly), so each
// click reaches the recording twice: once through the microphone, once
// through the system-audio tap, captured at the same moment. How far the
// tap's click lies behind the microphone's in the raw file is the system
// track's lag. It is measured through the real engine on a quiet machine and
// again with busy threads on the recorder's core; there the lag must stay
// within one microphone buffer of the quiet one, however late the tap's
// audio arrived. Both figures are printed.

#include "audio/MacAudioCaptureEngine.h"
#include "audio/PulseCapture.h"

#include "support/AudioFiles.h"
#include "support/AwaitTask.h"
#include "support/OneBusyCore.h"
#include "support/PrivatePulseDaemon.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

namespace corvandle::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kRate = 48000.0;
constexpr std::size_t kClickEvery = 24000;
constexpr float kClick = 0.4f;
// The microphone hears the clicks at a lower volume, so the two tracks' clicks
// tell themselves apart: the tap's at kClick, the microphone's well below.
constexpr float kTapClickAbove = 0.3f;
constexpr float kMicrophoneClickAbove = 0.02f;
constexpr float kMicrophoneClickBelow = 0.2f;
constexpr float kBothClicksAbove = kClick + kMicrophoneClickAbove;
constexpr double kRecordedSeconds = 8.0;
constexpr auto kDeadline = 60s;

QStringList roomServer()
{
    return {QStringLiteral("load-module module-null-sink sink_name=room rate=48000 channels=1 format=float32le"),
            QStringLiteral("load-module module-remap-source master=room.monitor source_name=roommic"),
            QStringLiteral("set-default-sink room"), QStringLiteral("set-default-source roommic")};
}

// Plays the click train into the room's speakers, for `seconds`.
class ClickPlayer {
public:
    ClickPlayer(const std::string& server, double seconds)
    {
        m_player.start(QStringLiteral("pacat"),
                       {QStringLiteral("-s"), QString::fromStdString(server), QStringLiteral("--playback"),
                        QStringLiteral("-d"), QStringLiteral("room"), QStringLiteral("--raw"),
                        QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                        QStringLiteral("--channels=1")});
        std::vector<float> train(static_cast<std::size_t>(seconds * kRate), 0.0f);
        for (std::size_t at = 0; at < train.size(); at += kClickEvery)
            train[at] = kClick;
        if (m_player.waitForStarted(30000))
            m_player.write(reinterpret_cast<const char*>(train.data()), static_cast<qint64>(train.size() * sizeof(float)));
    }
    ~ClickPlayer()
    {
        m_player.kill();
        m_player.waitForFinished(10000);
    }
    ClickPlayer(const ClickPlayer&) = delete;
    ClickPlayer& operator=(const ClickPlayer&) = delete;

    bool isPlaying() const { return m_player.state() == QProcess::Running; }

private:
    QProcess m_player;
};

struct Lags {
    std::size_t microphoneClicks = 0;
    std::vector<double> samples; // tap click minus microphone click, one per microphone click with a partner
    double largest() const { return samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end()); }
    double median() const
    {
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }
};

// The clicks of both tracks in a recording, from the tap's first click on
// (the tap may start a moment after the microphone).
Lags clickLags(std::span<const float> recording)
{
    std::vector<std::size_t> tap;
    std::vector<std::size_t> microphone;
    for (std::size_t i = 0; i < recording.size(); ++i) {
        const float x = recording[i];
        if (x > kTapClickAbove)
            tap.push_back(i);
        if ((x > kMicrophoneClickAbove && x < kMicrophoneClickBelow) || x > kBothClicksAbove)
            microphone.push_back(i);
    }
    Lags lags;
    if (tap.empty())
        return lags;
    for (std::size_t click : microphone) {
        if (click + kClickEvery / 2 < tap.front() || click + kClickEvery / 2 > recording.size())
            continue;
        ++lags.microphoneClicks;
        const auto nearest = std::min_element(tap.begin(), tap.end(), [click](std::size_t a, std::size_t b) {
            return std::abs(double(a) - double(click)) < std::abs(double(b) - double(click));
        });
        const double lag = double(*nearest) - double(click);
        if (std::abs(lag) < double(kClickEvery) / 2)
            lags.samples.push_back(lag);
    }
    return lags;
}

class SystemAudioLag : public ::testing::Test {
protected:
    void SetUp() override { CORVANDLE_REQUIRE_TEST_ENV(); }

    // One recording of both tracks through the real engine; the clicks' lags in its raw file.
    std::optional<Lags> record(PulseCapture& backend)
    {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        MacAudioCaptureEngine engine(backend, Clock::steady(), {root / "ActiveCapture", root / "Exports"});
        const auto started = test::awaitTask(engine.startCapture(true, true, std::nullopt));
        EXPECT_TRUE(started.hasValue());
        if (!started)
            return std::nullopt;
        std::error_code ec;
        const fs::path raw = fs::directory_iterator(root / "ActiveCapture", ec)->path();
        const fs::path kept = root / "raw-kept.caf";
        fs::create_hard_link(raw, kept, ec);
        // The tap of a fresh sink may take a moment to deliver its first audio.
        const auto tapHasClicked = [&] {
            const auto sofar = test::readWithLibsndfile(kept);
            return sofar && std::any_of(sofar->samples.begin(), sofar->samples.end(),
                                        [](float x) { return x > kTapClickAbove; });
        };
        EXPECT_TRUE(test::waitUntil(tapHasClicked, kDeadline)) << "no system audio";
        const double until = engine.elapsedSeconds() + kRecordedSeconds;
        EXPECT_TRUE(test::waitUntil([&] { return engine.elapsedSeconds() >= until; }, kDeadline));
        const auto result = test::awaitTask(engine.stopCapture());
        EXPECT_TRUE(result.has_value());
        const auto recorded = test::readWithLibsndfile(kept);
        EXPECT_TRUE(recorded.has_value());
        if (!recorded)
            return std::nullopt;
        return clickLags(recorded->samples);
    }
};

TEST_F(SystemAudioLag, StaysWithinOneMicrophoneBufferOfTheQuietMachinesOnABusyOne)
{
    test::PrivatePulseDaemon daemon(roomServer());
    ASSERT_TRUE(daemon.isRunning());
    daemon.pactl({QStringLiteral("set-source-volume"), QStringLiteral("roommic"), QStringLiteral("50%")});
    const ClickPlayer player(daemon.server(), 4 * kRecordedSeconds + 60.0);
    ASSERT_TRUE(player.isPlaying());
    PulseCapture backend(daemon.server());

    const auto quiet = record(backend);
    ASSERT_TRUE(quiet.has_value());
    std::optional<Lags> busy;
    {
        // Three busy threads for the length of a recording, on the recorder's core.
        const test::OneBusyCore load(3, std::chrono::milliseconds(static_cast<int>((kRecordedSeconds + 20.0) * 1000)));
        ASSERT_TRUE(load.pinned());
        busy = record(backend);
    }
    ASSERT_TRUE(busy.has_value());

    std::printf("system track behind the microphone on %s (ms): quiet: median %.2f, largest %.2f; "
                "busy: median %.2f, largest %.2f\n",
                test::soundServerName(), quiet->median() / kRate * 1000, quiet->largest() / kRate * 1000,
                busy->median() / kRate * 1000, busy->largest() / kRate * 1000);
    for (const Lags* lags : std::initializer_list<const Lags*>{&*quiet, &*busy}) {
        ASSERT_GE(lags->microphoneClicks, std::size_t(kRecordedSeconds * kRate / kClickEvery) - 4);
        EXPECT_GE(lags->samples.size(), lags->microphoneClicks - 1) << "a click of the tap went missing";
    }
    for (double lag : busy->samples)
        EXPECT_LE(std::abs(lag - quiet->median()), 2048.0) << "samples; the quiet lag is " << quiet->median();
}

} // namespace
} // namespace corvandle::audio
