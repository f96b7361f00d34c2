// Entry point of the corvandle program. Without arguments (or with the
// login-item argument of the autostart entry) it runs the program, or asks the
// running instance to open its popover and exits. Started by the browser with
// a sign-in callback address, it hands the address to the running instance.

#include "account/DBusCallbackForwarder.h"
#include "shell/CorvandleMacApp.h"
#include "shell/DisplayLoss.h"
#include "shell/LaunchDecisions.h"
#include "shell/ProgramDoors.h"
#include "shell/ProgramInstance.h"
#include "shell/ProgramServices.h"
#include "shell/TerminationSignals.h"
#include "common/AppVersion.h"
#include "common/BuildSettings.h"
#include "common/InterfaceLanguage.h"
#include "common/Texts.h"
#include "integration/MessageBoxMoveAlerts.h"
#include "integration/MoveToApplicationsInstaller.h"
#include "ui/SymbolImages.h"
#include "ui/WindowResources.h"
#include "ui/appearance/DesktopAppearance.h"

#include <QApplication>
#include <QCoroTask>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

using namespace corvandle;
using shell::ProgramStart;

namespace {

void describeApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Corvandle"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvandle"));
    // The account API sends it with every profile request.
    QCoreApplication::setApplicationVersion(applicationVersion());
}

int handCallbackToInstance(int argc, char** argv, const QUrl& callback)
{
    QCoreApplication application(argc, argv);
    describeApplication();
    // The URL carries sign-in secrets: it is never printed, not even on failure.
    switch (account::forwardSignInCallback(callback)) {
    case account::CallbackForwarding::Delivered:
        return 0;
    case account::CallbackForwarding::NoInstance:
        std::fputs("corvandle: no running instance is waiting for a sign-in; the callback was dropped.\n", stderr);
        return 1;
    case account::CallbackForwarding::Failed:
        break;
    }
    std::fputs("corvandle: the sign-in callback could not be handed to the running instance.\n", stderr);
    return 1;
}

QIcon programIcon()
{
    QIcon icon;
    for (const int side : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(ui::SymbolImages::render(QStringLiteral("BrandIcon"), {side, side}, Qt::black)));
    return icon;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ProgramStart start = shell::readProgramStart(arguments);
    switch (start.kind) {
    case ProgramStart::Kind::Invalid:
        std::fprintf(stderr, "corvandle: %s\nusage: corvandle [--login-item | CALLBACK-URL]\n",
                     qPrintable(start.problem));
        return 2;
    case ProgramStart::Kind::SignInCallback:
        return handCallbackToInstance(argc, argv, start.callback);
    case ProgramStart::Kind::Normal:
    case ProgramStart::Kind::LoginItem:
        break;
    }
    const bool atLogin = start.kind == ProgramStart::Kind::LoginItem;

    // On Wayland through XWayland: only X11 lets the program place its popover
    // and notes panel, keep them above other windows and grab its hot keys.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    describeApplication();
    // From here until the process ends: a display that goes away ends the program
    // once the library's pending write is on the disk.
    shell::keepWorkWhenTheDisplayIsLost();
    const shell::ProgramDoors doors = shell::programDoors();
    QGuiApplication::setDesktopFileName(QStringLiteral("corvandle"));
    // The program lives in the tray: closing its windows does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::drawWithSoftwareRenderer();

    // A build made with a wrong address must not start talking to it.
    BuildSettings settings = BuildSettings::fromBuild();
    if (doors.settings)
        doors.settings(settings);
    if (const auto checked = settings.validate(); !checked) {
        std::fprintf(stderr, "corvandle: bad build setting: %s\n", qPrintable(checked.error()));
        return 1;
    }
    if (!texts::install(prefersChinese() ? texts::Language::SimplifiedChinese : texts::Language::English)) {
        std::fputs("corvandle: the interface texts are missing from the build.\n", stderr);
        return 1;
    }
    QApplication::setWindowIcon(programIcon());

    // From here until the process ends: a logout's SIGTERM ends the program in
    // order once it runs, and one during the teardown no longer cuts the last save.
    shell::TerminationSignals termination;
    if (!termination.installed())
        std::fputs("corvandle: the termination signals cannot be caught; a logout may lose the last changes.\n",
                   stderr);

    // Before the instance is settled: an accepted move asks the running
    // instance to quit and starts the installed copy, which then becomes it.
    {
        integration::MessageBoxMoveAlerts alerts;
        integration::MoveToApplicationsInstaller installer(integration::InstallLocations::fromEnvironment(), alerts);
        if (QCoro::waitFor(installer.offerMoveToApplicationsIfNeeded()))
            return 0;
    }

    shell::ProgramInstance instance;
    if (const auto exitCode = shell::settleProgramInstance(instance, atLogin))
        return *exitCode;

    // Dark or light as the desktop says, in every window, from the first on.
    ui::DesktopAppearance appearance(shell::ProgramServices::colorScheme());
    shell::ProgramServices services(settings, doors.libraryWrite);
    shell::CorvandleMacApp::Options options;
    options.launchedAsLoginItem = atLogin;
    shell::CorvandleMacProgram program(services.services(), instance, std::move(options));
    termination.setQuit([&program] { program.shell().quit(); });
    if (doors.started)
        doors.started(program);
    program.shell().launch();
    const int status = QApplication::exec();
    termination.setQuit({}); // the program is torn down next
    return status;
}
