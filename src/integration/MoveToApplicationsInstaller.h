#pragma once

// The launch-time offer to install the program in the user's Applications
// folder. The program moves itself only as an AppImage (one executable file;
// its runtime names it in $APPIMAGE): a build tree or a distribution package
// is never offered the move.
//
// The offer is made when the AppImage runs from removable media ("/media/",
// "/run/media/"), a temporary folder or the Downloads folder, unless it is
// already installed (under "~/Applications/") or is a development build. The
// move writes "~/Applications/Corvandle.AppImage" whole or not at all (a
// temporary file in that folder, synced, made executable, then renamed over
// the earlier copy, which goes to the trash), asks the running instance to
// quit, starts the installed copy without arguments and quits this one only
// when that copy started. Any failure shows an alert and the launch goes on.
//
// Main thread. The copy runs on a worker thread; the alerts are modal.

#include "common/Expected.h"
#include "common/Lifetime.h"
#include "integration/MoveAlerts.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <functional>
#include <system_error>

namespace corvandle::integration {

// Why a move failed: the step, the file or folder it failed on and, where the
// system said, its reason. Told in the alert's language.
struct MoveFailure {
    enum class Step {
        createFolder,      // the Applications folder
        readProgram,       // the running AppImage
        writeCopy,         // the new copy, in the Applications folder
        makeExecutable,    // the new copy
        removeEarlierCopy, // the installed copy it replaces
        startCopy,         // the new copy, once installed
        abandoned,         // the installer went away; nobody is told
    };

    Step step = Step::abandoned;
    QString path;
    // Empty when the system gave no reason.
    std::error_code reason;

    QString description(bool chinese) const;
};

// Where the program runs from and where it would be installed.
struct InstallLocations {
    // The running AppImage file ($APPIMAGE); empty when the program does not
    // run as one.
    QString appImagePath;
    QString homeFolder;
    // The user's Downloads folder (the XDG user folder, localized).
    QString downloadsFolder;
    QStringList temporaryFolders;

    // "~/Applications", where the program is installed.
    QString applicationsFolder() const;
    // The installed program.
    QString installedPath() const;

    // The running process's: $APPIMAGE, the home and Downloads folders, and
    // the temporary folders ($TMPDIR or /tmp, /tmp, /var/tmp).
    static InstallLocations fromEnvironment();
};

// The AppImage lies under "~/Applications/" (its path cleaned of "." and "..").
bool isInstalledInApplicationsFolder(const InstallLocations& locations);
// The move is offered.
bool isRunningFromTemporaryLocation(const InstallLocations& locations);

class MoveToApplicationsInstaller {
public:
    static constexpr const char* kInstalledFileName = "Corvandle.AppImage";

    using QuitApplication = std::function<void()>;

    // `quit` ends this process once the installed copy runs (by default it
    // asks the application's event loop to quit). `bus` reaches the running
    // instance. `alerts` must outlive the installer.
    MoveToApplicationsInstaller(InstallLocations locations, MoveAlerts& alerts,
                                QDBusConnection bus = QDBusConnection::sessionBus(), QuitApplication quit = {});
    ~MoveToApplicationsInstaller();

    // Offers the move when the program runs from a temporary place. True only
    // when the installed copy has started and this process is quitting (the
    // launch must end); false when nothing was offered, the user declined, or
    // the move failed (after its alert).
    QCoro::Task<bool> offerMoveToApplicationsIfNeeded();

    // Installs, relaunches and quits.
    QCoro::Task<Expected<void, MoveFailure>> moveToApplicationsAndRelaunch();

    static MoveOffer offer(bool chinese);
    static QString failureTitle(bool chinese);
    static QString failureText(bool chinese, const QString& errorDescription);

private:
    InstallLocations m_locations;
    MoveAlerts& m_alerts;
    QDBusConnection m_bus;
    QuitApplication m_quit;
    Lifetime m_lifetime;
};

} // namespace corvandle::integration
