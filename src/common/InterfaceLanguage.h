#pragma once

// Which of the two interface languages the program speaks: the texts that it
// carries in English and Simplified Chinese are chosen by prefersChinese().

#include <QString>
#include <QStringList>

namespace corvandle {

// True when the interface should use the Simplified Chinese wording: the first preferred
// language, or the locale when there is none, starts with "zh" (any case).
bool prefersChinese(const QStringList& preferredLanguages, const QString& localeIdentifier);

// The same, read from the environment at each call: the preferred languages are the
// LANGUAGE list; without it the locale is the first of LC_ALL, LC_MESSAGES and LANG that
// is set, else Qt's system locale.
bool prefersChinese();

} // namespace corvandle
