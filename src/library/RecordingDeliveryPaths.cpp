/*
 * Implements both delivery paths by forwarding each call, its arguments moved, to the personal
 * cloud or team-space delivery this object owns.
 */
#include "library/RecordingDeliveryPaths.h"

namespace corvandle::library {

RecordingDeliveryPaths::RecordingDeliveryPaths(account::MacAccountAuthService& account, HttpClient& http,
                                               PersonalCloudDelivery::ContainerFactory containers)
    : m_personalCloud(account, std::move(containers)), m_teamSpace(account, http)
{
}

QCoro::Task<Expected<void, DeliveryError>> RecordingDeliveryPaths::syncToPersonalICloud(MacRecordingItem item,
                                                                                        std::optional<QString> audioFile)
{
    // The task is returned as it is; this function is not itself a coroutine and waits for
    // nothing.
    return m_personalCloud.syncToPersonalICloud(std::move(item), std::move(audioFile));
}

QCoro::Task<Expected<QString, DeliveryError>> RecordingDeliveryPaths::publishToTeam(MacRecordingItem item,
                                                                                    std::optional<QString> audioFile,
                                                                                    QString teamID)
{
    return m_teamSpace.publishToTeam(std::move(item), std::move(audioFile), std::move(teamID));
}

} // namespace corvandle::library
