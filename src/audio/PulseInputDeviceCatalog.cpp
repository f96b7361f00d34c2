#include "audio/PulseInputDeviceCatalog.h"

#include "audio/PulseConnection.h"

#include <QDeadlineTimer>

#include <algorithm>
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
    // Looked up in the list rather than by name: a default that names no
    // source means there is no default input, not a failure. PipeWire names
    // the placeholder "@DEFAULT_SOURCE@" while it has no source at all (until
    // its dummy output appears, or for good where that is turned off), and a
    // default can go away between the two requests on either server.
    auto sources = (*connection)->sources(remaining(deadline));
    if (!sources)
        return unexpected(platformError(sources.error()));
    const auto source = std::find_if(sources->begin(), sources->end(), [&](const PulseSourceInfo& candidate) {
        return candidate.name == server->defaultSourceName;
    });
    return source != sources->end() && !source->isMonitor() && source->state == PA_SOURCE_RUNNING;
}

bool isDefaultInputDeviceRunningSomewhere()
{
    PulseInputDeviceCatalog catalog;
    return isDefaultInputDeviceRunningSomewhere(catalog);
}

} // namespace corvandle::audio
