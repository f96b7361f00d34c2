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

// The user's locale as a language_TERRITORY identifier ("zh_CN", "de_DE"), the form the
// service takes with a recording: the locale named by `localeName` ("de_DE.UTF-8" gives
// "de_DE"). A name that gives no language (empty, "C", "POSIX": no locale was chosen)
// gives the interface language's own identifier instead, "zh_CN" or "en_US".
QString localeIdentifier(const QString& localeName, bool chinese);

// The same, read from the environment at each call, like prefersChinese().
QString localeIdentifier();

} // namespace corvandle
