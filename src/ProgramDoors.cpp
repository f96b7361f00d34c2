#include "shell/ProgramDoors.h"

namespace corvandle::shell {

// The product runs as built, on its own services alone.
ProgramDoors programDoors()
{
    return {};
}

} // namespace corvandle::shell
