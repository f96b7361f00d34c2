// The doors of the program that the end-of-program tests start: the real
// program (src/main.cpp on the real services), with the library's writes held
// where a test wants them and what the program holds shown in files, in the
// folder that CORVANDLE_TEST_DOORS names. Without that variable it runs as the
// product does.
//
// Files in the folder:
//   hold-writes    while it exists, each write of the library file waits before
//                  it begins; "write-held" appears once one waits
//   hold-written   while it exists, each write waits once it is on the disk,
//                  before the files it made redundant go; "write-done" appears
//                  once one waits
//   writes         the number of writes that have ended
//   live-notes     the number of the running recording's notes
// CORVANDLE_TEST_SERVICE, when set, is the address of a loopback test service
// that stands for the Corvandle API and the identity provider.

#include "library/AtomicFiles.h"
#include "shell/CorvandleMacApp.h"
#include "shell/ProgramDoors.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace corvandle::shell {

namespace {

std::filesystem::path doorFile(const QString& folder, const char* name)
{
    return std::filesystem::path(QFile::encodeName(folder).toStdString()) / name;
}

void say(const QString& folder, const char* name, const QByteArray& text)
{
    (void)library::replaceFileAtomically(doorFile(folder, name), text);
}

// The writer's thread waits here; the test ends the wait by removing the file.
void waitWhile(const QString& folder, const char* hold, const char* held)
{
    if (!std::filesystem::exists(doorFile(folder, hold)))
        return;
    say(folder, held, "1");
    while (std::filesystem::exists(doorFile(folder, hold)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::error_code ignored;
    std::filesystem::remove(doorFile(folder, held), ignored);
}

} // namespace

ProgramDoors programDoors()
{
    ProgramDoors doors;
    const QString service = qEnvironmentVariable("CORVANDLE_TEST_SERVICE");
    if (!service.isEmpty()) {
        doors.settings = [service](BuildSettings& settings) {
            settings.apiBaseURL = QUrl(service);
            settings.cognitoEndpointURL = QUrl(service + QStringLiteral("/"));
        };
    }
    const QString folder = qEnvironmentVariable("CORVANDLE_TEST_DOORS");
    if (folder.isEmpty())
        return doors;

    auto writes = std::make_shared<std::atomic<int>>(0);
    doors.libraryWrite = [folder, writes](const std::filesystem::path& file, const QList<QByteArray>& pieces) {
        waitWhile(folder, "hold-writes", "write-held");
        auto written = library::replaceFileAtomically(file, pieces);
        waitWhile(folder, "hold-written", "write-done");
        say(folder, "writes", QByteArray::number(++*writes));
        return written;
    };
    doors.started = [folder](CorvandleMacProgram& program) {
        app::CorvandleMacCoordinator& coordinator = program.coordinator();
        QObject::connect(&coordinator, &app::CorvandleMacCoordinator::liveNotesChanged, &coordinator,
                         [folder, &coordinator] {
                             say(folder, "live-notes", QByteArray::number(coordinator.liveNotes().size()));
                         });
    };
    return doors;
}

} // namespace corvandle::shell
