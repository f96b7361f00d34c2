#pragma once

// The raw capture file: mono 32-bit float little-endian CAF at the
// microphone's rate, written through libsndfile.
//
// The header is rewritten after every write, so a process that dies mid-
// recording leaves a file that reads to within one buffer of what was written
// (otherwise the data size stays 0 until close and the recording is lost).
// The file is created 0600 (it holds a private conversation) and carries an
// exclusive flock for as long as it is open, so recovery can tell a live
// recording from one left behind by a crash.
//
// Threading: opened on the main thread; written and closed (destroyed) by
// the recording's writer thread.

#include "audio/AudioSink.h"

#include <filesystem>
#include <memory>

struct sf_private_tag;

namespace corvandle::audio {

class CafFileWriter final : public AudioSink {
public:
    // Creates a new file (an existing file at `path` is never overwritten) and
    // takes the lock. nullptr on any failure; nothing is left behind then.
    static std::unique_ptr<CafFileWriter> open(const std::filesystem::path& path, double sampleRate);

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
