#pragma once

#include <QString>

#include <optional>

namespace corvandle::library {

// Delivery state of a recording. The program never sets transcribing itself; it is
// kept and shown when read from the library file.
enum class MacSyncState { pending, transcribing, syncing, synced, failed };

QString rawValue(MacSyncState state);
// Nothing for a string that is not one of the five raw values (the comparison is exact).
std::optional<MacSyncState> syncStateFromRawValue(const QString& raw);

} // namespace corvandle::library
