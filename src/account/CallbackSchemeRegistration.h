#pragma once

#include "common/Expected.h"

#include <QString>
#include <QStringList>

namespace corvandle::account {

// The desktop entry that makes the browser start this program for the sign-in
// callback schemes. The program given as `executable` receives the callback URL as
// its one argument.

// The entry's text; fails for a scheme that is not a valid URL scheme or an
// executable path a desktop entry cannot carry.
Expected<QString, QString> callbackDesktopEntry(const QString& executable, const QStringList& schemes);

// Writes the entry as "corvandle.desktop" into `applicationsDir` (by default the
// user's XDG_DATA_HOME/applications) atomically, leaving an identical file
// untouched, and rebuilds the folder's scheme index (in the background) when
// the entry changed or the index does not hand every scheme to it. Main thread.
Expected<void, QString> installCallbackSchemeHandler(const QString& executable, const QStringList& schemes,
                                                     const QString& applicationsDir = {});

} // namespace corvandle::account
