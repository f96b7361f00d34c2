// Stands in for the corvandle program where a test lets the desktop start it:
// writes its arguments, argv[0] included, NUL-separated, to the file named by
// CORVANDLE_ARGV_FILE (complete or not at all), then exits.

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* target = std::getenv("CORVANDLE_ARGV_FILE");
    if (!target)
        return 2;
    const std::string partial = std::string(target) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return 1;
    for (int i = 0; i < argc; ++i) {
        std::fputs(argv[i], file);
        std::fputc('\0', file);
    }
    if (std::fclose(file) != 0)
        return 1;
    return std::rename(partial.c_str(), target) == 0 ? 0 : 1;
}
