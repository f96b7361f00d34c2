#pragma once

// Whether this program may record from the microphone: the system service's
// door to the platform's answer. PulseMicrophoneAccess is the Linux
// implementation.

#include <QCoro/QCoroTask>

namespace corvandle::integration {

enum class MicrophoneAuthorization { NotDetermined, Restricted, Denied, Authorized };

// Main thread.
class MicrophoneAccess {
public:
    virtual ~MicrophoneAccess() = default;

    // Synchronous and bounded in time.
    virtual MicrophoneAuthorization authorization() = 0;
    // Asks the user when the answer is not determined yet; ends once answered.
    virtual QCoro::Task<void> requestAccess() = 0;
};

} // namespace corvandle::integration
