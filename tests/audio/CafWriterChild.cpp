// Helper process for the crash test: writes `blocks` buffers of 2048 samples
// through CafFileWriter (sample value = its position / 1e6), reports the
// number of samples written on stdout, then waits to be killed.
#include "audio/CafFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const long blocks = std::strtol(argv[2], nullptr, 10);
    auto writer = corvandle::audio::CafFileWriter::open(argv[1], 48000.0);
    if (!writer)
        return 3;
    std::vector<float> buffer(2048);
    long position = 0;
    for (long b = 0; b < blocks; ++b) {
        for (float& x : buffer)
            x = static_cast<float>(position++) / 1e6f;
        if (!writer->write(buffer.data(), buffer.size()))
            return 4;
    }
    std::printf("%ld\n", position);
    std::fflush(stdout);
    for (;;)
        pause();
}
