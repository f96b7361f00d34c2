/*
 * Counts each access request, then answers from accessAnswer or awaits answerAccessRequest()'s
 * accessAnswered signal.
 */
#include "FakeCaptureBackend.h"

#include <QCoro/QCoroSignal>

namespace corvandle::test {

QCoro::Task<bool> FakeCaptureBackend::requestMicrophoneAccess()
{
    ++accessRequests;
    if (accessAnswer)
        co_return *accessAnswer;
    co_return co_await qCoro(this, &FakeCaptureBackend::accessAnswered);
}

} // namespace corvandle::test
