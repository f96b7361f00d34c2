/*
 * Maps each sync state to its stored text and back through one shared table, so both directions
 * use the same five strings.
 */
#include "library/MacSyncState.h"

#include <array>
#include <utility>

namespace corvandle::library {

namespace {

constexpr std::array<std::pair<MacSyncState, const char*>, 5> kRawValues{{
    {MacSyncState::pending, "pending"},
    {MacSyncState::transcribing, "transcribing"},
    {MacSyncState::syncing, "syncing"},
    {MacSyncState::synced, "synced"},
    {MacSyncState::failed, "failed"},
}};

} // namespace

QString rawValue(MacSyncState state)
{
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == state)
            return QLatin1String(raw);
    }
    // Reached only for a value outside the five listed states; the result is an empty string.
    return {};
}

std::optional<MacSyncState> syncStateFromRawValue(const QString& raw)
{
    for (const auto& [state, candidate] : kRawValues) {
        if (raw == QLatin1String(candidate))
            return state;
    }
    return std::nullopt;
}

} // namespace corvandle::library
