/*
 * Fakes the device catalog with fields a test sets. Each listing request is counted, whether or
 * not it fails. Each query returns the scripted value, or a fixed PlatformError while its fail
 * flag is set.
 */
#pragma once

// An InputDeviceCatalog whose answers a test scripts, and which counts how
// often it was asked.

#include "audio/InputDeviceCatalog.h"

#include <vector>

namespace corvandle::test {

class FakeInputDeviceCatalog : public audio::InputDeviceCatalog {
public:
    Expected<std::vector<audio::InputDeviceListing>, audio::PlatformError> listInputDevices() override
    {
        ++m_listCalls;
        if (m_listFails)
            return unexpected(audio::PlatformError{QStringLiteral("device list unavailable")});
        return m_listings;
    }

    Expected<bool, audio::PlatformError> isDefaultInputRunningSomewhere() override
    {
        if (m_runningFails)
            return unexpected(audio::PlatformError{QStringLiteral("default input unavailable")});
        return m_defaultInputRunning;
    }

    // Scripting
    void setListings(std::vector<audio::InputDeviceListing> listings)
    {
        m_listings = std::move(listings);
        // Setting listings clears a failure set by failListing, so one call brings the catalog
        // back; setDefaultInputRunning does the same for the running query.
        m_listFails = false;
    }
    void failListing() { m_listFails = true; }
    void setDefaultInputRunning(bool running)
    {
        m_defaultInputRunning = running;
        m_runningFails = false;
    }
    void failRunningQuery() { m_runningFails = true; }

    // Inspection
    int listCalls() const { return m_listCalls; }

private:
    std::vector<audio::InputDeviceListing> m_listings;
    bool m_listFails = false;
    bool m_defaultInputRunning = false;
    bool m_runningFails = false;
    int m_listCalls = 0;
};

} // namespace corvandle::test
