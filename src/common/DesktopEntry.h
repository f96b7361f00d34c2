#pragma once

// Reading and writing the small parts of freedesktop.org desktop entries that
// the program needs: the Exec line and the keys of the [Desktop Entry] group.

#include "common/Expected.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace corvandle {

// `argument` as one Exec argument, ready to stand after "Exec=" in the file:
// quoted by the Exec rules only when it holds a character they reserve (or
// "=", which a program path may hold only quoted, or nothing at all), "%"
// doubled so it is no field code, then escaped as a string value. A plain path
// stays bare: simple launchers (xdg-open when it detects no desktop) take the
// first word as it stands, quotes included. A launcher that follows the rules
// hands the program exactly `argument`, with one exception: GLib refuses a
// program path holding "%" at all, so callers that need GLib to start the
// entry refuse such paths.
QString quoteExecArgument(const QString& argument);

// The keys of the [Desktop Entry] group with their string escapes resolved
// ("\s", "\n", "\t", "\r", "\\"). Comments, other groups and localized keys
// ("Name[de]") are left out; the first of two equal keys wins.
QHash<QString, QString> desktopEntryValues(const QString& text);

// The arguments of an Exec value (string escapes already resolved): quoted
// arguments unquoted, "%%" read as "%", other field codes kept as they stand.
// An unterminated quote is an error.
Expected<QStringList, QString> splitExecValue(const QString& exec);

} // namespace corvandle
