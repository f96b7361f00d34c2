#pragma once

// Small text helpers that several subsystems share.

#include <QString>
#include <QStringList>

namespace corvandle::library {

// Seconds as a clock text: "MM:SS" below one hour, "H:MM:SS" from one hour on (hours not
// zero-filled and unbounded). Fractions are dropped, negative values read as 0; plain ASCII
// digits, no locale. Expects a finite value within the range of a 64-bit count of seconds.
QString formatDuration(double seconds);

// True when the interface should use the Simplified Chinese wording: the first preferred
// language, or the locale when there is none, starts with "zh" (any case).
bool prefersChinese(const QStringList& preferredLanguages, const QString& localeIdentifier);

// The same, read from the environment at each call: the preferred languages are the
// LANGUAGE list; without it the locale is the first of LC_ALL, LC_MESSAGES and LANG that
// is set, else Qt's system locale.
bool prefersChinese();

} // namespace corvandle::library
