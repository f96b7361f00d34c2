/*
 * Both delivery methods record the call and take the next queued outcome, then may wait for
 * release() before returning it. Outcomes are therefore paired with calls in the order the calls
 * arrive, not the order they finish.
 */
#include "support/FakeRecordingDelivery.h"

#include <QCoroSignal>

namespace corvandle::test {

void FakeRecordingDelivery::queueSuccess(const QString& teamRemoteID)
{
    m_outcomes.push_back({false, {}, teamRemoteID});
}

void FakeRecordingDelivery::queueFailure(const library::DeliveryError& error)
{
    m_outcomes.push_back({true, error, {}});
}

FakeRecordingDelivery::Outcome FakeRecordingDelivery::nextOutcome()
{
    if (m_outcomes.empty())
        return {false, {}, QStringLiteral("remote-%1").arg(m_calls.size())};
    Outcome outcome = m_outcomes.front();
    m_outcomes.pop_front();
    return outcome;
}

QCoro::Task<> FakeRecordingDelivery::holdIfAsked()
{
    // Holding is checked when the call arrives; turning it off later does not free calls already
    // waiting.
    if (!m_holding)
        co_return;
    // m_waiting counts calls suspended on released, which waitingCount() reports; one release()
    // resumes all of them.
    ++m_waiting;
    co_await qCoro(this, &FakeRecordingDelivery::released);
    --m_waiting;
}

QCoro::Task<Expected<void, library::DeliveryError>>
FakeRecordingDelivery::syncToPersonalICloud(library::MacRecordingItem item, std::optional<QString> audioFile)
{
    m_calls.append({item, audioFile, std::nullopt});
    const Outcome outcome = nextOutcome();
    co_await holdIfAsked();
    if (outcome.fails)
        co_return unexpected(outcome.error);
    co_return Expected<void, library::DeliveryError>();
}

QCoro::Task<Expected<QString, library::DeliveryError>>
FakeRecordingDelivery::publishToTeam(library::MacRecordingItem item, std::optional<QString> audioFile,
                                     QString teamID)
{
    m_calls.append({item, audioFile, teamID});
    const Outcome outcome = nextOutcome();
    co_await holdIfAsked();
    if (outcome.fails)
        co_return unexpected(outcome.error);
    co_return outcome.teamRemoteID;
}

} // namespace corvandle::test
