/*
 * Implements the atomic file helpers on POSIX calls. Each writer goes through PendingFile:
 * beside() creates ".<name>.XXXXXX" next to the target with mkostemp, write() loops over partial
 * writes, and placeAt() or linkNewAt() flushes and closes the file, renames or hard-links it into
 * place, then flushes the folder. The destructor unlinks the temporary unless placeAt succeeded,
 * so each early return cleans up. moveFile falls back to copyFile when rename fails, and
 * removeLeftoverTemporaries uses temporaryTarget to spot the same naming pattern after a crash.
 */
#include "library/AtomicFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace corvandle::library {

namespace fs = std::filesystem;

namespace {

std::error_code lastError()
{
    // Called straight after the failing call, before another call can change errno.
    return {errno, std::generic_category()};
}

// mkostemp() puts six of these in place of "XXXXXX".
constexpr std::string_view kTemporarySuffixTemplate = ".XXXXXX";

bool isTemporarySuffixCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The target whose temporary `name` is: ".<target>.XXXXXX"; empty for any other name.
std::string_view temporaryTarget(std::string_view name)
{
    // fixed is the leading dot plus ".XXXXXX", 8 characters; a name must be longer so the target
    // keeps at least one character.
    const std::size_t fixed = 1 + kTemporarySuffixTemplate.size();
    if (name.size() <= fixed || name.front() != '.')
        return {};
    const std::string_view suffix = name.substr(name.size() - kTemporarySuffixTemplate.size());
    if (suffix.front() != '.')
        return {};
    for (const char c : suffix.substr(1)) {
        if (!isTemporarySuffixCharacter(c))
            return {};
    }
    // E.g. ".notes.json.a1B2c3" (18 characters) passes the suffix test and gives substr(1, 10) =
    // "notes.json".
    return name.substr(1, name.size() - fixed);
}

// A private temporary file beside its target, removed unless it was renamed into place.
class PendingFile {
public:
    static Expected<PendingFile, std::error_code> beside(const fs::path& target)
    {
        // Beside the target, so the later rename or link stays on one file system.
        std::string pattern =
            (target.parent_path() / ("." + target.filename().string() + std::string(kTemporarySuffixTemplate)))
                .string();
        // mkostemp fills in the X's of `pattern` in place, so afterwards it names the created
        // file; O_CLOEXEC keeps the descriptor from child processes.
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
        if (fd < 0)
            return unexpected(lastError());
        return PendingFile(fd, fs::path(pattern));
    }

    // The moved-from object gets fd -1 and m_placed true, so its destructor neither closes nor
    // unlinks anything.
    PendingFile(PendingFile&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)),
          m_placed(std::exchange(other.m_placed, true))
    {
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    PendingFile& operator=(PendingFile&&) = delete;

    ~PendingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_placed)
            ::unlink(m_path.c_str());
    }

    Expected<void, std::error_code> write(const char* data, std::size_t size)
    {
        // A write may take fewer bytes than asked or be interrupted; the loop goes on from where
        // it stopped and retries on EINTR.
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return unexpected(lastError());
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return {};
    }

    // Flushes the contents to the disk, then renames the file over `target`.
    Expected<void, std::error_code> placeAt(const fs::path& target)
    {
        if (auto flushed = flushAndClose(); !flushed)
            return flushed;
        // On failure m_placed stays false and the destructor removes the temporary; the old target
        // is untouched.
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return unexpected(lastError());
        m_placed = true;
        syncFolder(target.parent_path());
        return {};
    }

    // Flushes the contents to the disk, then links the file in at `target` unless a
    // file of that name exists. The temporary name goes either way.
    Expected<void, std::error_code> linkNewAt(const fs::path& target)
    {
        if (auto flushed = flushAndClose(); !flushed)
            return flushed;
        // An existing target gives EEXIST, i.e. std::errc::file_exists; since m_placed stays false
        // the destructor drops the temporary name, while a successful link keeps the data under
        // `target`.
        if (::link(m_path.c_str(), target.c_str()) != 0)
            return unexpected(lastError());
        syncFolder(target.parent_path());
        return {};
    }

private:
    PendingFile(int fd, fs::path path) : m_fd(fd), m_path(std::move(path)) {}

    // A full disk or a failing device may report only here, at the flush or the close.
    Expected<void, std::error_code> flushAndClose()
    {
        if (::fsync(m_fd) != 0)
            return unexpected(lastError());
        // m_fd is set to -1 before close's result is known, so the destructor never closes it a
        // second time.
        if (::close(std::exchange(m_fd, -1)) != 0)
            return unexpected(lastError());
        return {};
    }

    // Makes the rename itself durable. The new file is in place whatever this says.
    static void syncFolder(const fs::path& folder) { flushFolder(folder); }

    int m_fd;
    fs::path m_path;
    bool m_placed = false;
};

} // namespace

void flushFolder(const fs::path& folder)
{
    // A target with no folder part gives an empty path, meaning the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

Expected<void, std::error_code> copyFile(const fs::path& source, const fs::path& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return unexpected(lastError());
    // The lambda gives one exit, so `in` is closed on every path, after `pending` is destroyed and
    // any temporary removed.
    auto result = [&]() -> Expected<void, std::error_code> {
        auto pending = PendingFile::beside(target);
        if (!pending)
            return unexpected(pending.error());
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return unexpected(lastError());
            }
            // A read of 0 is end of file; an empty source gives an empty target.
            if (got == 0)
                break;
            if (auto written = pending->write(buffer.data(), static_cast<std::size_t>(got)); !written)
                return written;
        }
        return pending->placeAt(target);
    }();
    ::close(in);
    return result;
}

Expected<void, std::error_code> replaceFileAtomically(const fs::path& path, const QByteArray& bytes)
{
    return replaceFileAtomically(path, QList<QByteArray>{bytes});
}

Expected<void, std::error_code> replaceFileAtomically(const fs::path& path, const QList<QByteArray>& pieces)
{
    auto pending = PendingFile::beside(path);
    if (!pending)
        return unexpected(pending.error());
    // Pieces are written back to back with nothing between; an empty list gives an empty file.
    for (const QByteArray& piece : pieces) {
        if (auto written = pending->write(piece.constData(), static_cast<std::size_t>(piece.size())); !written)
            return written;
    }
    return pending->placeAt(path);
}

Expected<void, std::error_code> createFileExclusively(const fs::path& path, const QByteArray& bytes)
{
    auto pending = PendingFile::beside(path);
    if (!pending)
        return unexpected(pending.error());
    if (auto written = pending->write(bytes.constData(), static_cast<std::size_t>(bytes.size())); !written)
        return written;
    return pending->linkNewAt(path);
}

Expected<void, std::error_code> moveFile(const fs::path& source, const fs::path& target)
{
    // Any rename failure, crossing file systems among them, falls back to copying, which reports
    // its own error when the source cannot be read.
    if (::rename(source.c_str(), target.c_str()) == 0)
        return {};
    if (auto copied = copyFile(source, target); !copied)
        return copied;
    (void)::unlink(source.c_str());
    return {};
}

int removeLeftoverTemporaries(const fs::path& folder, const std::function<bool(std::string_view target)>& isOwnTarget)
{
    std::error_code error;
    // A missing or unreadable folder gives 0 instead of an exception.
    fs::directory_iterator entries(folder, error);
    if (error)
        return 0;
    int removed = 0;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        const std::string_view target = temporaryTarget(name);
        // A temporary is always a plain file of our own; anything else of that name is not ours.
        if (target.empty() || !isOwnTarget(target) || !entry.is_regular_file(error) || entry.is_symlink(error))
            continue;
        // Only successful removals are counted.
        if (::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace corvandle::library
