#pragma once

// Files the user would miss are replaced in one step or not at all: a new version
// is written to a private temporary file beside the old one, every write and the
// flush to the disk are checked, and only then is it renamed over the old one. A
// failure (a full disk, an I/O error) removes the temporary file and leaves the
// old version as it was. New files are 0600: they hold meetings.
//
// Blocking file I/O: call from the thread that owns the file, never an audio thread.

#include "common/Expected.h"

#include <QByteArray>
#include <QList>

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace corvandle::library {

// Replaces `path` with `bytes`, or with `pieces` one after the other.
Expected<void, std::error_code> replaceFileAtomically(const std::filesystem::path& path, const QByteArray& bytes);
Expected<void, std::error_code> replaceFileAtomically(const std::filesystem::path& path,
                                                      const QList<QByteArray>& pieces);

// Creates `path` with `bytes` unless a file of that name exists (then
// std::errc::file_exists and nothing changes). The file appears complete or not at
// all, so of two writers racing for one name (threads or processes) exactly one
// succeeds, and the other can read the winner's whole file at once.
Expected<void, std::error_code> createFileExclusively(const std::filesystem::path& path, const QByteArray& bytes);

// Copies `source` to `target`, replacing any file there: the copy is written beside
// the target and renamed into place once complete.
Expected<void, std::error_code> copyFile(const std::filesystem::path& source, const std::filesystem::path& target);

// Moves `source` to `target`, replacing any file there. Within one file system this
// is a rename. Otherwise the source is copied beside the target and renamed into
// place once complete, and only then removed: on failure nothing appears at
// `target` and `source` is untouched. A source that cannot be removed after the
// copy leaves two whole copies, never none.
Expected<void, std::error_code> moveFile(const std::filesystem::path& source, const std::filesystem::path& target);

// Flushes the folder's entries (a rename into it, a removal) to the disk; errors are
// ignored, the entries are in place whatever it says.
void flushFolder(const std::filesystem::path& folder);

// Removes the temporary files that the functions above leave in `folder` when the
// process is killed while writing: each is a private file named after its target
// (".<target>.XXXXXX"). Only those whose target name `isOwnTarget` accepts are removed,
// and only when nothing can be writing them any more (at start, before the first write).
// Returns how many were removed.
int removeLeftoverTemporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view target)>& isOwnTarget);

} // namespace corvandle::library
