#pragma once

// What the program's entry hands to the program beyond the real services and
// the build's settings. The product hands nothing (src/ProgramDoors.cpp); the
// end-of-program tests build the same entry with doors of their own, to hold
// the library's writes where they want them and to see what the program holds.

#include "common/BuildSettings.h"
#include "library/LibraryFileWriter.h"

#include <functional>

namespace corvandle::shell {

class CorvandleMacProgram;

struct ProgramDoors {
    // Changes the build's settings before they are checked; none: as built.
    std::function<void(BuildSettings&)> settings;
    // Writes the library file; none: the atomic replace.
    library::LibraryFileWriter::WriteFile libraryWrite;
    // Runs once the program is made, before its launch.
    std::function<void(CorvandleMacProgram&)> started;
};

// Defined once per executable.
ProgramDoors programDoors();

} // namespace corvandle::shell
