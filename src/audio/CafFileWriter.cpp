#include "audio/CafFileWriter.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace corvandle::audio {

namespace {

constexpr mode_t kPrivateFileMode = 0600;

int openExclusively(const std::filesystem::path& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Renames without ever replacing a file at `to`.
bool renameExclusively(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

RawFileLock::~RawFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

RawFileLock& RawFileLock::operator=(RawFileLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

std::unique_ptr<CafFileWriter> CafFileWriter::open(const std::filesystem::path& path, double sampleRate)
{
    if (!std::isfinite(sampleRate) || sampleRate < 1.0 || sampleRate > std::numeric_limits<int>::max())
        return nullptr;

    // Hidden and without the raw files' extension until it is locked.
    const std::filesystem::path hidden = path.parent_path() / ("." + path.filename().string() + ".new");
    const int fd = openExclusively(hidden);
    if (fd < 0)
        return nullptr;
    auto discard = [&] {
        ::close(fd);
        std::error_code ignored;
        std::filesystem::remove(hidden, ignored);
        return nullptr;
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return discard();

    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
        return discard();
    // Both must be set before the first write: the PEAK chunk would be
    // rewritten at close only, and the header must follow the data as it grows.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE) != SF_TRUE || !renameExclusively(hidden, path)) {
        sf_close(file);
        return discard();
    }
    return std::unique_ptr<CafFileWriter>(new CafFileWriter(fd, file));
}

RawFileLock CafFileWriter::shareLock() const
{
    return RawFileLock(::fcntl(m_fd, F_DUPFD_CLOEXEC, 0));
}

CafFileWriter::CafFileWriter(int fd, SNDFILE* file)
    : m_fd(fd)
    , m_file(file)
{
}

CafFileWriter::~CafFileWriter()
{
    sf_close(m_file);
    ::close(m_fd);
}

bool CafFileWriter::write(const float* samples, std::size_t count)
{
    if (count == 0)
        return true;
    const auto frames = static_cast<sf_count_t>(count);
    return sf_writef_float(m_file, samples, frames) == frames;
}

} // namespace corvandle::audio
