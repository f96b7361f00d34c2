#pragma once

// A MicrophoneAccess whose answer the test sets; a request waits until the test
// answers it, like a prompt the user has not clicked yet.

#include "integration/MicrophoneAccess.h"

#include <QCoro/QCoroSignal>
#include <QObject>

namespace corvandle::test {

class FakeMicrophoneAccess : public QObject, public integration::MicrophoneAccess {
    Q_OBJECT
public:
    integration::MicrophoneAuthorization authorization() override
    {
        ++m_queries;
        return m_authorization;
    }

    QCoro::Task<void> requestAccess() override
    {
        ++m_requests;
        co_await qCoro(this, &FakeMicrophoneAccess::answered);
    }

    // Scripting
    void setAuthorization(integration::MicrophoneAuthorization value) { m_authorization = value; }
    // Ends every waiting request with `value` as the new answer.
    void answer(integration::MicrophoneAuthorization value)
    {
        m_authorization = value;
        emit answered();
    }

    // Inspection
    int queries() const { return m_queries; }
    int requests() const { return m_requests; }

signals:
    void answered();

private:
    integration::MicrophoneAuthorization m_authorization = integration::MicrophoneAuthorization::Authorized;
    int m_queries = 0;
    int m_requests = 0;
};

} // namespace corvandle::test
