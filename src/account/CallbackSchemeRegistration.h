#pragma once

#include "common/Expected.h"

#include <QString>
#include <QStringList>

namespace corvandle::account {

// The desktop entry that makes the browser start this program for the sign-in
// callback schemes. The program given as `executable` receives the callback URL as
// its one argument.
//
// An installed copy of the program brings an entry of the same name
// ("corvandle.desktop", shown in the application menu); the one the program
// writes for itself is marked as its own and hidden from menus. An installed
// entry keeps precedence: the program never writes over one, and removes its
// own where it would hide one (the desktop reads the first of two entries of
// one name). The installed copy then takes the callbacks and hands them to
// whichever copy runs.

// Where the desktop reads entries, in the order it reads them: the user's
// folder (XDG_DATA_HOME/applications), where the program writes its own, then
// the installed ones (XDG_DATA_DIRS/applications).
struct EntryFolders {
    QString user;
    QStringList installed;

    static EntryFolders fromEnvironment();
};

// The entry's text; fails for a scheme that is not a valid URL scheme or an
// executable path a desktop entry cannot carry.
Expected<QString, QString> callbackDesktopEntry(const QString& executable, const QStringList& schemes);

// What installCallbackSchemeHandler found.
enum class CallbackHandler {
    Ours,      // the program's own entry is in place
    Installed, // an installed entry takes the callbacks
};

// Unless an installed entry takes precedence, writes the program's entry as
// "corvandle.desktop" into the user's folder atomically (leaving an identical
// file untouched). Rebuilds that folder's scheme index (in the background)
// whenever the index may be stale: the entry changed or went, or the index does
// not hand every scheme to it. Main thread.
Expected<CallbackHandler, QString> installCallbackSchemeHandler(const QString& executable, const QStringList& schemes,
                                                                const EntryFolders& folders = EntryFolders::fromEnvironment());

} // namespace corvandle::account
