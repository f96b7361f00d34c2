#pragma once

// Small text helpers that several subsystems share.

#include "common/InterfaceLanguage.h"

#include <QString>

namespace corvandle::library {

// Seconds as a clock text: "MM:SS" below one hour, "H:MM:SS" from one hour on (hours not
// zero-filled and unbounded). Fractions are dropped, negative values read as 0; plain ASCII
// digits, no locale. Expects a finite value within the range of a 64-bit count of seconds.
QString formatDuration(double seconds);

// The interface language test lives with the shared pieces of every subsystem.
using corvandle::prefersChinese;

} // namespace corvandle::library
