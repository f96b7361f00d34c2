#pragma once

// Keyed interface texts in English and Simplified Chinese, chosen by prefersChinese()
// at each call. A key without an entry comes back as the key itself, so a missing text
// shows up visibly instead of as an empty label.

#include <QString>

namespace corvandle::library {

QString localizedText(const QString& key);

// A keyed format with one integer argument ("%1"), filled with the current locale's digits.
// A key without an entry comes back unchanged, without its argument.
QString localizedFormat(const QString& key, qint64 argument);

// A keyed format with one text argument ("%1"), such as a meeting title.
// A key without an entry comes back unchanged, without its argument.
QString localizedFormat(const QString& key, const QString& argument);

} // namespace corvandle::library
