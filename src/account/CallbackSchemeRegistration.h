#pragma once

#include "common/BuildSettings.h"
#include "common/Expected.h"

#include <QString>
#include <QStringList>

namespace corvandle::account {

// The desktop entries that make the browser start this program for the
// sign-in callback schemes. The program named in an entry receives the
// callback URL as its one argument.
//
// Two entries of different names, so that neither hides the other:
// - the installed entry "corvandle.desktop" (`cmake --install`), shown in the
//   application menu, its Exec naming the program where it was installed;
// - the program's own "corvandle-callback.desktop", hidden from menus, which
//   a copy that was not installed writes into the user's folder for itself.
// An installed entry that the desktop reads, and whose program exists, takes
// the callbacks: the program then removes its own entry, and the installed
// copy hands each callback to whichever copy runs. An installed entry whose
// program is gone (a deleted prefix) takes nothing: the program's own entry
// stays in place.

inline const QString kInstalledEntryName = QStringLiteral("corvandle.desktop");
inline const QString kOwnEntryName = QStringLiteral("corvandle-callback.desktop");

// Where the desktop reads entries, in the order it reads them: the user's
// folder (XDG_DATA_HOME/applications), where the program writes its own, then
// the installed ones (XDG_DATA_DIRS/applications).
struct EntryFolders {
    QString user;
    QStringList installed;

    static EntryFolders fromEnvironment();
};

// The callback schemes of the build: Apple's (through the service's web
// sign-in page) and Google's.
QStringList signInCallbackSchemes(const BuildSettings& settings);

// `templateText` with "@EXEC@" replaced by `executable` as an Exec program
// (common/DesktopEntry.h) and "@MIME_TYPES@" by the schemes' handler types.
// Fails for a scheme that is not a valid URL scheme or an executable path a
// desktop entry cannot carry (relative, or holding a control character). The
// program's own entry and the installed one are both made by it.
Expected<QString, QString> desktopEntryFromTemplate(const QString& templateText, const QString& executable,
                                                    const QStringList& schemes);

// The program's own entry.
Expected<QString, QString> callbackDesktopEntry(const QString& executable, const QStringList& schemes);

// What installCallbackSchemeHandler found.
enum class CallbackHandler {
    Ours,      // the program's own entry is in place
    Installed, // an installed entry takes the callbacks
};

// Unless an installed entry takes the callbacks, writes the program's own
// entry into the user's folder atomically (leaving an identical file
// untouched). An entry of the installed name that an earlier version of the
// program wrote there for itself goes, whatever it points at. Rebuilds that
// folder's scheme index (in the background) whenever the index may be stale:
// an entry changed or went, or the index does not hand every scheme to ours.
// Main thread.
Expected<CallbackHandler, QString> installCallbackSchemeHandler(const QString& executable, const QStringList& schemes,
                                                                const EntryFolders& folders = EntryFolders::fromEnvironment());

} // namespace corvandle::account
