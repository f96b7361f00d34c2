#pragma once

// The user's trash as the freedesktop.org trash specification describes it:
// $XDG_DATA_HOME/Trash (by default ~/.local/share/Trash), the item under
// "files/" and its record under "info/<name>.trashinfo" (original path and
// deletion time), so the desktop's file manager can show and restore it.
//
// Only the home trash: an item on another file system than the trash is not
// moved (that would copy it) and the call fails.

#include <QString>

namespace corvandle::integration {

// Moves the file or folder at `path` (absolute) to the home trash; false, with
// nothing moved and no record left, when that cannot be done.
bool moveToHomeTrash(const QString& path);

} // namespace corvandle::integration
