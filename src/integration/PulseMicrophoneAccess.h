#pragma once

// Microphone access on Linux: there is no per-program permission; a program may
// record when the sound server (PulseAudio, or PipeWire through pipewire-pulse)
// accepts its connection. Authorized when it does, denied when it refuses or
// there is none. Never "not determined", so there is nothing to ask for.

#include "integration/MicrophoneAccess.h"

#include <QString>

#include <chrono>

namespace corvandle::integration {

class PulseMicrophoneAccess : public MicrophoneAccess {
public:
    static constexpr std::chrono::milliseconds kDefaultDeadline{1000};

    // `server`: a PulseAudio server address; empty means the environment's.
    explicit PulseMicrophoneAccess(QString server = {}, std::chrono::milliseconds deadline = kDefaultDeadline);

    // Blocks for at most the deadline (a server that does not answer is refused).
    MicrophoneAuthorization authorization() override;
    QCoro::Task<void> requestAccess() override;

private:
    QString m_server;
    std::chrono::milliseconds m_deadline;
};

} // namespace corvandle::integration
