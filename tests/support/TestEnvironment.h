#pragma once

// Tests that need the private test environment (scripts/with-test-env.sh:
// a sound server with test devices, keyring, X server) skip with a clear message
// when started outside it. The README's test command always provides it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace corvandle::test {

inline bool inTestEnvironment()
{
    return std::getenv("CORVANDLE_TEST_ENV") != nullptr;
}

// The kind of sound server behind the test devices: "pulseaudio" or
// "pipewire" (PipeWire through pipewire-pulse). The test command runs the
// sound-server suites on both.
inline const char* soundServerName()
{
    const char* name = std::getenv("CORVANDLE_TEST_SOUND_SERVER");
    return name && std::string_view(name) == "pipewire" ? "pipewire" : "pulseaudio";
}

inline bool onPipeWire()
{
    return std::string_view(soundServerName()) == "pipewire";
}

// Names of the test devices that scripts/with-test-env.sh creates.
inline constexpr const char* kSpeakerSink = "spk";         // default sink, a 440 Hz tone plays into it
inline constexpr const char* kMicrophoneSource = "mic";    // default source, 880 Hz
inline constexpr const char* kSecondMicrophoneSource = "mic2"; // 660 Hz
inline constexpr double kSystemToneHz = 440.0;
inline constexpr double kMicrophoneToneHz = 880.0;
inline constexpr double kSecondMicrophoneToneHz = 660.0;

} // namespace corvandle::test

#define CORVANDLE_REQUIRE_TEST_ENV()                                                                  \
    do {                                                                                              \
        if (!::corvandle::test::inTestEnvironment())                                                  \
            GTEST_SKIP() << "needs the private test environment: run through scripts/with-test-env.sh"; \
    } while (0)
