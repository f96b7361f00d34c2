#include "audio/PulseInputDeviceCatalog.h"

#include "audio/PulseConnection.h"

#include <QDeadlineTimer>

#include <utility>

namespace corvandle::audio {

namespace {

constexpr auto kClientName = "Corvandle device query";

// One deadline for the whole call, however many requests it makes.
std::chrono::milliseconds remaining(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
}

} // namespace

PulseInputDeviceCatalog::PulseInputDeviceCatalog(QString server, std::chrono::milliseconds deadline)
    : m_server(std::move(server)), m_deadline(deadline)
{
}

Expected<std::vector<InputDeviceListing>, PlatformError> PulseInputDeviceCatalog::listInputDevices()
{
    const QDeadlineTimer deadline(m_deadline);
    auto connection = PulseConnection::connect(kClientName, m_server.toStdString(), remaining(deadline));
    if (!connection)
        return unexpected(platformError(connection.error()));
    auto sources = (*connection)->sources(remaining(deadline));
    if (!sources)
        return unexpected(platformError(sources.error()));

    std::vector<InputDeviceListing> listings;
    for (const auto& source : *sources) {
        if (source.isMonitor())
            continue;
        const std::string& name = source.description.empty() ? source.name : source.description;
        listings.push_back({source.index, QString::fromStdString(source.name), QString::fromStdString(name),
                            source.sampleSpec.channels});
    }
    return listings;
}

Expected<bool, PlatformError> PulseInputDeviceCatalog::isDefaultInputRunningSomewhere()
{
    const QDeadlineTimer deadline(m_deadline);
    auto connection = PulseConnection::connect(kClientName, m_server.toStdString(), remaining(deadline));
    if (!connection)
        return unexpected(platformError(connection.error()));
    auto server = (*connection)->serverInfo(remaining(deadline));
    if (!server)
        return unexpected(platformError(server.error()));
    if (server->defaultSourceName.empty())
        return false;
    auto source = (*connection)->sourceByName(server->defaultSourceName, remaining(deadline));
    if (!source)
        return unexpected(platformError(source.error()));
    return !source->isMonitor() && source->state == PA_SOURCE_RUNNING;
}

bool isDefaultInputDeviceRunningSomewhere()
{
    PulseInputDeviceCatalog catalog;
    return isDefaultInputDeviceRunningSomewhere(catalog);
}

} // namespace corvandle::audio
