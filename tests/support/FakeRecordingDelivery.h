#pragma once

// A delivery that records every call and answers with scripted outcomes. While holding,
// calls wait until release(), so a test can look at the library mid-delivery.

#include "library/RecordingDelivery.h"

#include <QList>
#include <QObject>

#include <deque>

namespace corvandle::test {

class FakeRecordingDelivery : public QObject, public library::RecordingDelivery {
    Q_OBJECT

public:
    struct Call {
        library::MacRecordingItem item;
        std::optional<QString> audioFile;
        std::optional<QString> teamID; // set for team deliveries
    };

    // Outcomes for the next calls, in call order. Without a queued outcome a call succeeds
    // (a team delivery then returns "remote-<call number>").
    void queueSuccess(const QString& teamRemoteID = {});
    void queueFailure(const library::DeliveryError& error);

    void setHolding(bool holding) { m_holding = holding; }
    void release() { Q_EMIT released(); }

    const QList<Call>& calls() const { return m_calls; }
    int waitingCount() const { return m_waiting; }

    QCoro::Task<Expected<void, library::DeliveryError>>
    syncToPersonalICloud(library::MacRecordingItem item, std::optional<QString> audioFile) override;
    QCoro::Task<Expected<QString, library::DeliveryError>>
    publishToTeam(library::MacRecordingItem item, std::optional<QString> audioFile, QString teamID) override;

Q_SIGNALS:
    void released();

private:
    struct Outcome {
        bool fails = false;
        library::DeliveryError error;
        QString teamRemoteID;
    };
    Outcome nextOutcome();
    QCoro::Task<> holdIfAsked();

    std::deque<Outcome> m_outcomes;
    QList<Call> m_calls;
    bool m_holding = false;
    int m_waiting = 0;
};

} // namespace corvandle::test
