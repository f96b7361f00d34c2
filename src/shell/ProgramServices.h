#pragma once

// The program's real services and the doors they use: the network, the
// keyring, the browser, the kernel's random source, the sound server, the
// calendars, notifications, launch at login, the hot keys, the running
// applications and the front window; and the desktop's colour scheme that
// the windows follow.
//
// Main thread. The object must outlive every service its factories made.

#include "app/CorvandleMacCoordinator.h"
#include "common/BuildSettings.h"
#include "library/LibraryFileWriter.h"

#include <memory>

namespace corvandle::ui {
class ColorSchemeSource;
}

namespace corvandle::shell {

class ProgramServices {
public:
    // `libraryWrite` writes the library file; none: the atomic replace (tests hold it).
    explicit ProgramServices(BuildSettings settings, library::LibraryFileWriter::WriteFile libraryWrite = {});
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    // The factories of the coordinator's services over these doors; the
    // notes panel is left to the caller.
    app::CoordinatorServices services();
    // The desktop's dark or light (the freedesktop portal's setting).
    static std::unique_ptr<ui::ColorSchemeSource> colorScheme();

private:
    struct Doors;
    BuildSettings m_settings;
    library::LibraryFileWriter::WriteFile m_libraryWrite;
    std::unique_ptr<Doors> m_doors;
};

} // namespace corvandle::shell
