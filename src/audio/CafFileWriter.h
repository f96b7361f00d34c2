#pragma once

// The raw capture file: mono 32-bit float little-endian CAF at the
// microphone's rate, written through libsndfile.
//
// The header is rewritten after every write, so a process that dies mid-
// recording leaves a file that reads to within one buffer of what was written
// (otherwise the data size stays 0 until close and the recording is lost).
// The file is created 0600 (it holds a private conversation) and carries an
// exclusive flock for as long as it is open, so recovery can tell a live
// recording from one left behind by a crash. It is created under a hidden name
// that recovery skips, locked, and only then renamed to its own name: a
// recovery running at that moment never finds it unlocked.
//
// Threading: opened on the main thread; written and closed (destroyed) by
// the recording's writer thread.

#include "audio/AudioSink.h"

#include <filesystem>
#include <memory>
#include <utility>

struct sf_private_tag;

namespace corvandle::audio {

// Holds a raw file's lock on its own (a second descriptor of the open file),
// so that the lock outlasts the writer until the file has been handed on.
class RawFileLock {
public:
    RawFileLock() = default;
    explicit RawFileLock(int fd) : m_fd(fd) {}
    ~RawFileLock();
    RawFileLock(RawFileLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    RawFileLock& operator=(RawFileLock&& other) noexcept;
    RawFileLock(const RawFileLock&) = delete;
    RawFileLock& operator=(const RawFileLock&) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

class CafFileWriter final : public AudioSink {
public:
    // Creates a new file (an existing file at `path` is never overwritten) and
    // takes the lock. nullptr on any failure; nothing is left behind then.
    static std::unique_ptr<CafFileWriter> open(const std::filesystem::path& path, double sampleRate);

    // The lock, shared: it lasts until both the writer and the returned
    // object are gone. Not held when the system refuses a second descriptor.
    RawFileLock shareLock() const;

    ~CafFileWriter() override; // finishes the header, closes, releases the lock
    CafFileWriter(const CafFileWriter&) = delete;
    CafFileWriter& operator=(const CafFileWriter&) = delete;

    bool write(const float* samples, std::size_t count) override;

private:
    CafFileWriter(int fd, sf_private_tag* file);

    int m_fd;               // owns the descriptor and its flock; closed after the sound file
    sf_private_tag* m_file; // libsndfile handle writing through m_fd
};

} // namespace corvandle::audio
