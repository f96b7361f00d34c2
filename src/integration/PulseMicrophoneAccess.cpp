/*
 * Decides microphone access by opening a trial connection to the sound server within the deadline;
 * the answer depends only on whether that connection succeeds.
 */
#include "integration/PulseMicrophoneAccess.h"

#include "audio/PulseConnection.h"

namespace corvandle::integration {

PulseMicrophoneAccess::PulseMicrophoneAccess(QString server, std::chrono::milliseconds deadline)
    : m_server(std::move(server))
    , m_deadline(deadline)
{
}

MicrophoneAuthorization PulseMicrophoneAccess::authorization()
{
    // The connection is a local, so it lasts only for this check.
    const auto connection = audio::PulseConnection::connect("Corvandle", m_server.toStdString(), m_deadline);
    return connection ? MicrophoneAuthorization::Authorized : MicrophoneAuthorization::Denied;
}

QCoro::Task<void> PulseMicrophoneAccess::requestAccess()
{
    // Authorization is never undetermined, so the request completes at once without doing
    // anything.
    co_return;
}

} // namespace corvandle::integration
