/*
 * Tests PulseConnection, a blocking wrapper around a PulseAudio context, against the shared test
 * daemon, private daemons and sockets that never answer. Lookups return an expected-like result
 * whose error carries a message, often PulseAudio's own strerror text. The tests check that the
 * test devices and the monitor links are seen and that missing entities are reported. They also
 * check that a generic run() drives any operation, and that connecting to a dead or silent server
 * and using a connection after its server has gone both fail.
 */
#include "audio/PulseConnection.h"
#include "support/PrivatePulseDaemon.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvandle::audio {
namespace {

using namespace std::chrono_literals;

// Reports a connection failure with the server's message as a non-fatal expectation, then returns
// null so the caller's ASSERT ends the test.
std::unique_ptr<PulseConnection> connectOrFail(const std::string& server = {})
{
    auto connection = PulseConnection::connect("CorvandleTests", server);
    EXPECT_TRUE(connection) << (connection ? "" : connection.error().message);
    return connection ? std::move(*connection) : nullptr;
}

TEST(PulseConnection, FindsTheTestDevices)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    auto pulse = connectOrFail();
    ASSERT_TRUE(pulse);

    auto server = pulse->serverInfo();
    ASSERT_TRUE(server);
    // The shared test environment must have the test speakers and test microphone as defaults.
    EXPECT_EQ(server->defaultSinkName, test::kSpeakerSink);
    EXPECT_EQ(server->defaultSourceName, test::kMicrophoneSource);

    auto sink = pulse->defaultSink();
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->name, test::kSpeakerSink);
    EXPECT_EQ(sink->monitorSourceName, std::string(test::kSpeakerSink) + ".monitor");

    auto sources = pulse->sources();
    ASSERT_TRUE(sources);
    auto find = [&](const std::string& name) {
        auto it = std::find_if(sources->begin(), sources->end(), [&](const auto& s) { return s.name == name; });
        // Points into `sources`, so it is valid only while that vector is alive.
        return it == sources->end() ? nullptr : &*it;
    };
    const PulseSourceInfo* microphone = find(test::kMicrophoneSource);
    const PulseSourceInfo* monitor = find(sink->monitorSourceName);
    ASSERT_TRUE(microphone && find(test::kSecondMicrophoneSource) && monitor);
    EXPECT_FALSE(microphone->isMonitor());
    EXPECT_TRUE(monitor->isMonitor());
    // A monitor source names, by index, the sink it monitors.
    EXPECT_EQ(monitor->monitorOfSink, sink->index);
    EXPECT_EQ(microphone->sampleSpec.rate, 48000u);
    EXPECT_EQ(microphone->sampleSpec.channels, 1u);

    auto byIndex = pulse->sourceByIndex(microphone->index);
    ASSERT_TRUE(byIndex);
    EXPECT_EQ(byIndex->name, test::kMicrophoneSource);
    auto byName = pulse->sourceByName(test::kSecondMicrophoneSource);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->description, "Second Test Microphone");
}

TEST(PulseConnection, ReportsWhatTheServerDoesNotHave)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    auto pulse = connectOrFail();
    ASSERT_TRUE(pulse);
    // Each lookup is expected to fail; the label is printed if one succeeds.
    const std::vector<std::pair<const char*, std::function<bool()>>> lookups{
        {"source name", [&] { return bool(pulse->sourceByName("corvandle-no-such-source")); }},
        {"source index", [&] { return bool(pulse->sourceByIndex(0x7ffffff0)); }},
        {"sink name", [&] { return bool(pulse->sinkByName("corvandle-no-such-sink")); }},
    };
    for (const auto& [what, lookup] : lookups)
        EXPECT_FALSE(lookup()) << what;
    auto missing = pulse->sourceByName("corvandle-no-such-source");
    ASSERT_FALSE(missing);
    // A missing source is reported with PulseAudio's no-such-entity text.
    EXPECT_EQ(missing.error().message, pa_strerror(PA_ERR_NOENTITY));
    EXPECT_TRUE(pulse->serverInfo()) << "a refused request leaves the connection usable";
}

TEST(PulseConnection, RunsAnyRequestToTheEnd)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    auto pulse = connectOrFail();
    ASSERT_TRUE(pulse);
    std::vector<std::string> sinks;
    // run() receives the context, starts an operation and waits for it to finish. The callback
    // collects sink names through userdata.
    auto ran = pulse->run([&](pa_context* context) {
        return pa_context_get_sink_info_list(
            context,
            [](pa_context*, const pa_sink_info* info, int, void* userdata) {
                // PulseAudio ends an info list with one more call whose info is null, so that call
                // is skipped.
                if (info)
                    static_cast<std::vector<std::string>*>(userdata)->push_back(info->name);
            },
            &sinks);
    });
    ASSERT_TRUE(ran);
    EXPECT_NE(std::find(sinks.begin(), sinks.end(), test::kSpeakerSink), sinks.end());

    // An operation that cannot be started, shown by a null return, makes run() fail.
    auto refused = pulse->run([](pa_context*) -> pa_operation* { return nullptr; });
    EXPECT_FALSE(refused);
}

TEST(PulseConnection, ConnectFailsWhenNoServerListens)
{
    auto connection = PulseConnection::connect("CorvandleTests", test::unreachablePulseServer());
    ASSERT_FALSE(connection);
    EXPECT_FALSE(connection.error().message.empty());
}

TEST(PulseConnection, ConnectGivesUpOnAServerThatNeverAnswers)
{
    // A socket that takes connections into its backlog and never speaks.
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/silent";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most sun_path's size minus one bytes, so the zero-initialised last byte still ends
    // the path.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Connections wait in the backlog and are never accepted or answered, so the client's
    // handshake can only time out.
    ASSERT_EQ(::listen(listener, 4), 0);

    // With a 300 ms limit, the connection must give up with PulseAudio's timeout error.
    auto connection = PulseConnection::connect("CorvandleTests", "unix:" + path, 300ms);
    ::close(listener);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().message, pa_strerror(PA_ERR_TIMEOUT));
}

TEST(PulseConnection, RequestsFailOnceTheServerHasGone)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    std::unique_ptr<PulseConnection> pulse;
    {
        // The daemon lives only in this block, while the connection outlives it.
        test::PrivatePulseDaemon daemon(
            {QStringLiteral("load-module module-null-sink sink_name=only"), QStringLiteral("set-default-sink only")});
        ASSERT_TRUE(daemon.isRunning());
        pulse = connectOrFail(daemon.server());
        ASSERT_TRUE(pulse);
        auto sink = pulse->defaultSink();
        ASSERT_TRUE(sink);
        EXPECT_EQ(sink->name, "only");
    }
    // After the server is gone, every request must fail rather than block or succeed.
    EXPECT_FALSE(pulse->serverInfo());
    EXPECT_FALSE(pulse->sources());
}

TEST(PulseConnection, ServerWithoutSinksHasNoDefaultSink)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    test::PrivatePulseDaemon daemon({});
    ASSERT_TRUE(daemon.isRunning());
    auto pulse = connectOrFail(daemon.server());
    ASSERT_TRUE(pulse);
    EXPECT_FALSE(pulse->defaultSink());
}

} // namespace
} // namespace corvandle::audio
