// Writes the test streams to files for the script tests: DIR/000, DIR/001...
// usage: write_streams DIR
#include <cstdio>
#include <string>

#include "streams.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_streams DIR\n");
        return 2;
    }
    const std::vector<std::string> streams = test_streams();
    for (std::size_t i = 0; i < streams.size(); i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/%03zu", i);
        FILE *f = std::fopen((std::string(argv[1]) + name).c_str(), "wb");
        if (f == nullptr || std::fwrite(streams[i].data(), 1, streams[i].size(), f) != streams[i].size() ||
            std::fclose(f) != 0) {
            std::perror(argv[1]);
            return 1;
        }
    }
    return 0;
}
